#include "app/recognition_route.h"

#include "recognition/protocol.h"

namespace vorn {

bridge::StreamRoute recognition_route(recognition::RecognitionService& service) {
  return {
      .path = std::string(kRecognitionPath),
      .open =
          [&service](std::shared_ptr<MessagePeer> peer) {
            return service.open_session(std::move(peer));
          },
      // Room for a start message with many terms; audio frames larger than
      // the protocol allows are answered with an error rather than cut off.
      .max_message_bytes = 2 * recognition::kMaxFrameBytes,
  };
}

}  // namespace vorn
