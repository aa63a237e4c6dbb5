/*
 * Creates a new LiveSession on each call, passing on the peer, the recogniser factory and the
 * decoder threads.
 */
#include "recognition/recognition_service.h"

#include "recognition/live_session.h"

namespace vorn::recognition {

std::shared_ptr<MessageHandler> RecognitionService::open_session(
    std::shared_ptr<MessagePeer> peer) {
  return std::make_shared<LiveSession>(std::move(peer), open_, threads_);
}

}  // namespace vorn::recognition
