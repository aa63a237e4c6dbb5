#include "audio/audio_engine.h"

#include "audio/vad_model.h"
#include "core/log.h"

namespace vorn::audio {

namespace {

template <typename T>
AudioResult<T> logged(AudioResult<T> result) {
  if (!result) log_warn("audio.error " + result.error().text());
  return result;
}

}  // namespace

AudioEngine::AudioEngine() : AudioEngine(make_capture_backend()) {}

AudioEngine::AudioEngine(std::unique_ptr<CaptureBackend> backend)
    : backend_(std::move(backend)), capabilities_(backend_->capabilities()) {}

// The capture thread feeds the ring and the tap, so it ends before they do.
AudioEngine::~AudioEngine() { stop(); }

AudioResult<std::vector<DeviceEntry>> AudioEngine::list_devices(std::string_view source) {
  auto parsed = parse_capture_source(source);
  if (!parsed) return logged<std::vector<DeviceEntry>>(std::unexpected(parsed.error()));
  // Listing uses a connection of its own and never touches the running
  // capture, so it does not wait behind a start that holds the lock.
  return logged(backend_->list_devices(parsed->kind));
}

// Like device listing, it needs no lock: the running capture is not involved.
AudioResult<std::vector<ProgramEntry>> AudioEngine::list_programs() {
  return logged(backend_->list_programs());
}

AudioResult<void> AudioEngine::start(std::string_view source, std::optional<std::string> device_id,
                                     const CaptureChannels& channels) {
  return logged(open_capture(source, std::move(device_id), channels));
}

AudioResult<void> AudioEngine::open_capture(std::string_view source,
                                            std::optional<std::string> device_id,
                                            const CaptureChannels& channels) {
  auto parsed = parse_capture_source(source);
  if (!parsed) return std::unexpected(parsed.error());
  const std::scoped_lock lock(backend_mutex_);
  if (running_->exchange(true)) return audio_fail(AudioErrorKind::already_running);
  ring_.clear();
  auto frames = std::make_shared<EngineFrameSink>(tap_, ring_, VadModel::embedded(), channels);
  ErrorSink errors = [running = running_, channel = channels.errors](const AudioError& error) {
    running->store(false);
    log_warn("audio.error " + error.text());
    if (channel) channel->post(std::string(error.code()));
  };
  auto started =
      backend_->start(*parsed, std::move(device_id), std::move(frames), std::move(errors));
  if (!started) running_->store(false);
  page_ = started ? channels.frames : nullptr;
  return started;
}

void AudioEngine::stop() {
  const std::scoped_lock lock(backend_mutex_);
  stop_locked();
}

void AudioEngine::stop_locked() {
  backend_->stop();
  running_->store(false);
  page_ = nullptr;
}

bool AudioEngine::stop_if_page_gone() {
  // Checked and stopped under one lock, so a new page's capture that starts
  // meanwhile is never the one stopped.
  const std::scoped_lock lock(backend_mutex_);
  if (!running_->load() || !page_ || page_->open()) return false;
  if (!tap_.stop()) log_warn("audio.recording_stop_failed");
  stop_locked();
  return true;
}

void AudioEngine::finalize_at_exit() {
  tap_.finalize_at_exit();
  stop();
}

}  // namespace vorn::audio
