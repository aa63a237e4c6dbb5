// The body of a connection's decoder thread: loads the recogniser, then
// decodes the queued jobs and sends what they produce to the peer.
#pragma once

#include <stop_token>

#include "core/message_stream.h"
#include "recognition/decoder_queue.h"
#include "recognition/recognizer.h"

namespace vorn::recognition {

// WebSocket close codes the route ends with.
inline constexpr std::uint16_t kCloseNormal = 1000;
inline constexpr std::uint16_t kClosePolicy = 1008;
inline constexpr std::uint16_t kCloseServerError = 1011;

// Returns when the client ended the stream, the queue was abandoned, the
// thread was asked to stop, or decoding failed (the peer hears an "error"
// then, and the connection closes).
void run_decoder(DecoderQueue& queue, const RecognizerFactory& open,
                 const RecognizerOptions& options, MessagePeer& peer, const std::stop_token& stop);

}  // namespace vorn::recognition
