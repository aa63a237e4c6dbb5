/*
 * Turns one connection's messages into decoder jobs. A start message launches run_decoder on its
 * own thread; after it, audio, finalize and end share one queue, which keeps their order. Bad
 * input or a full queue ends in refuse(), and later messages are ignored. The two state flags are
 * plain bools, so the handlers must not run at the same time.
 */
#include "recognition/live_session.h"

#include <utility>

#include "core/log.h"
#include "recognition/decoder_loop.h"
#include "recognition/protocol.h"

namespace vorn::recognition {

LiveSession::LiveSession(std::shared_ptr<MessagePeer> peer, RecognizerFactory open,
                         DecoderThreads& threads, std::size_t max_queued_samples)
    : peer_(std::move(peer)),
      open_(std::move(open)),
      threads_(threads),
      queue_(std::make_shared<DecoderQueue>(max_queued_samples)) {}

// A connection that goes away mid-utterance leaves nothing running for it.
LiveSession::~LiveSession() { queue_->abandon(); }

void LiveSession::on_text(std::string text) {
  if (refused_) return;
  auto message = parse_client_message(text);
  if (!message) {
    refuse(message.error(), kClosePolicy);
    return;
  }
  if (auto* start_message = std::get_if<StartMessage>(&*message)) {
    if (started_) {
      refuse(Error("recognition.bad_message: second start"), kClosePolicy);
      return;
    }
    start({std::move(start_message->keyterms)});
    return;
  }
  if (!started_) {
    refuse(Error("recognition.bad_message: start expected"), kClosePolicy);
    return;
  }
  if (std::holds_alternative<FinalizeMessage>(*message)) {
    queue_->push(FinalizeJob{});
  } else {
    // Whatever is neither start nor finalize counts as end, so a new message type needs its own
    // branch above.
    queue_->push(EndJob{});
  }
}

void LiveSession::on_binary(std::string bytes) {
  if (refused_) return;
  if (!started_) {
    refuse(Error("recognition.bad_message: start expected"), kClosePolicy);
    return;
  }
  auto samples = pcm_samples(bytes);
  if (!samples) {
    refuse(samples.error(), kClosePolicy);
    return;
  }
  if (samples->empty()) return;
  if (!queue_->push_audio(std::move(*samples))) {
    refuse(Error("recognition.overloaded"), kCloseServerError);
  }
}

void LiveSession::on_closed() { queue_->abandon(); }

void LiveSession::start(RecognizerOptions options) {
  started_ = true;
  // The thread gets its own shares of queue and peer and never touches the session, which may be
  // destroyed while a decoding step still runs.
  threads_.start([queue = queue_, peer = peer_, open = open_,
                  options = std::move(options)](const std::stop_token& stop) {
    run_decoder(*queue, open, options, *peer, stop);
  });
}

void LiveSession::refuse(const Error& error, std::uint16_t close_code) {
  refused_ = true;
  log_warn("recognition.refused " + error.text());
  queue_->abandon();
  // The error goes out before the close, since the peer may take no text afterwards.
  peer_->send_text(encode_error(error));
  peer_->close(close_code, std::string(error.code()));
}

}  // namespace vorn::recognition
