// One connection of the recogniser's route: checks what the page sends and
// feeds its decoder thread. Runs on the network threads, so it only queues.
#pragma once

#include <memory>
#include <string>

#include "core/message_stream.h"
#include "recognition/decoder_queue.h"
#include "recognition/decoder_threads.h"
#include "recognition/recognizer.h"

namespace vorn::recognition {

// A minute of audio: a full-speed upload of a long file fits, a client that
// never stops outrunning the decoder does not.
inline constexpr std::size_t kMaxQueuedSamples = std::size_t{60} * kSampleRate;

class LiveSession final : public MessageHandler {
 public:
  LiveSession(std::shared_ptr<MessagePeer> peer, RecognizerFactory open, DecoderThreads& threads,
              std::size_t max_queued_samples = kMaxQueuedSamples);
  ~LiveSession() override;

  void on_text(std::string text) override;
  void on_binary(std::string bytes) override;
  void on_closed() override;

 private:
  void start(RecognizerOptions options);
  // Tells the client why, closes, and forgets whatever was queued.
  void refuse(const Error& error, std::uint16_t close_code);

  std::shared_ptr<MessagePeer> peer_;
  RecognizerFactory open_;
  DecoderThreads& threads_;
  std::shared_ptr<DecoderQueue> queue_;
  bool started_ = false;
  bool refused_ = false;
};

}  // namespace vorn::recognition
