/*
 * Drives one recogniser from a queue of jobs on the calling thread. Loading comes first, then a
 * ready message, then each job in turn until an end job, an error or an empty answer from the
 * queue.
 */
#include "recognition/decoder_loop.h"

#include <string>

#include "core/log.h"
#include "recognition/protocol.h"

namespace vorn::recognition {

namespace {

void send_all(MessagePeer& peer, const RecognitionEvents& events) {
  for (const auto& event : events) peer.send_text(encode_event(event));
}

// The error is sent before the close, which lets messages already queued go out first.
void report_failure(MessagePeer& peer, const Error& error) {
  log_warn("recognition.failed " + error.text());
  peer.send_text(encode_error(error));
  peer.close(kCloseServerError, std::string(error.code()));
}

// Runs one job; false when the stream is over.
Result<bool> run_job(Recognizer& recognizer, const DecoderJob& job, MessagePeer& peer) {
  if (const auto* audio = std::get_if<AudioJob>(&job)) {
    send_all(peer, VORN_TRY(recognizer.accept(audio->samples)));
    return true;
  }
  // Both remaining kinds of job finish the utterance: its last events go out, then the finalized
  // message, and an end job also closes the connection.
  send_all(peer, VORN_TRY(recognizer.finish_utterance()));
  peer.send_text(encode_finalized());
  if (std::holds_alternative<EndJob>(job)) {
    peer.close(kCloseNormal, "end");
    return false;
  }
  return true;
}

}  // namespace

void run_decoder(DecoderQueue& queue, const RecognizerFactory& open,
                 const RecognizerOptions& options, MessagePeer& peer, const std::stop_token& stop) {
  auto recognizer = open(options);
  if (!recognizer) {
    report_failure(peer, recognizer.error());
    return;
  }
  const TermReport terms = (*recognizer)->terms();
  log_info("recognition.ready keyterms=" + std::to_string(terms.sent) +
           " skipped=" + std::to_string(terms.skipped));
  // Sent before the first job is taken, so the peer hears it ahead of any event.
  peer.send_text(encode_ready(terms));
  while (true) {
    const auto job = queue.pop(stop);
    // No job means the queue gave up or a stop was requested; the connection is not closed from
    // here.
    if (!job) return;
    const auto more = run_job(**recognizer, *job, peer);
    if (!more) {
      report_failure(peer, more.error());
      return;
    }
    if (!*more) return;
  }
}

}  // namespace vorn::recognition
