// Argument and raw-header shapes that several commands share.
#pragma once

#include "app/command.h"

namespace vorn {

inline constexpr ArgSpec kVault{"vault", ArgType::string};
inline constexpr ArgSpec kDir{"dir", ArgType::string};
inline constexpr ArgSpec kFile{"file", ArgType::string};

RawSpec knowledge_import_shape();
RawSpec media_stage_shape();
RawSpec ear_play_shape();
RawSpec ear_cache_put_shape();

}  // namespace vorn
