// The built-in recogniser's WebSocket route on the bridge.
#pragma once

#include "bridge/stream_routes.h"
#include "recognition/recognition_service.h"

namespace vorn {

inline constexpr std::string_view kRecognitionPath = "/asr/local";

bridge::StreamRoute recognition_route(recognition::RecognitionService& service);

}  // namespace vorn
