// The built-in recogniser as the host offers it: one live session per
// connection of its route, each with its own decoder thread.
#pragma once

#include <memory>

#include "core/message_stream.h"
#include "recognition/decoder_threads.h"
#include "recognition/recognizer.h"

namespace vorn::recognition {

class RecognitionService {
 public:
  explicit RecognitionService(RecognizerFactory open) : open_(std::move(open)) {}

  std::shared_ptr<MessageHandler> open_session(std::shared_ptr<MessagePeer> peer);

 private:
  RecognizerFactory open_;
  // Last, so the threads stop before what they use goes away.
  DecoderThreads threads_;
};

}  // namespace vorn::recognition
