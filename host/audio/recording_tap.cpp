#include "audio/recording_tap.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "app/log.h"
#include "audio/ogg_opus_sink.h"
#include "audio/recorder.h"
#include "audio/recording_file.h"
#include "audio/wav_sink.h"
#include "store/error_codes.h"
#include "store/lecture_audio_files.h"
#include "store/vault_paths.h"

namespace vorn::audio {

namespace {
namespace fs = std::filesystem;
using store_error::kLectureCreateFailed;
using store_error::kWriteFailed;

constexpr int kMaxParts = 99;

Result<AudioFormat> parse_format(std::optional<std::string_view> format) {
  if (!format || *format == "opus") return AudioFormat::opus;
  if (*format == "wav") return AudioFormat::wav;
  return fail(kWriteFailed);
}

// Anything at the name counts, a dangling link included, and so does a name
// that cannot be looked at: a recording never lands on another file.
bool name_taken(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// "audio", then "audio-2" to "audio-99": the first base name under which
// neither a WAV nor an Opus part exists, so parts never share a number.
Result<fs::path> free_recording_path(const fs::path& lecture, AudioFormat format) {
  for (int part = 1; part <= kMaxParts; ++part) {
    const std::string base = part == 1 ? "audio" : "audio-" + std::to_string(part);
    if (name_taken(lecture / (base + ".wav")) || name_taken(lecture / (base + ".opus"))) continue;
    return lecture / (base + (format == AudioFormat::wav ? ".wav" : ".opus"));
  }
  return fail(kLectureCreateFailed);
}

template <typename Sink>
Result<std::unique_ptr<RecordingSink>> opened(Result<std::unique_ptr<Sink>> sink) {
  if (!sink) return fail(kWriteFailed, sink.error().text());
  return std::unique_ptr<RecordingSink>(std::move(*sink));
}

Result<std::unique_ptr<RecordingSink>> create_sink(const fs::path& path, AudioFormat format) {
  auto fd = RecordingFile::create_new(path);
  if (!fd) return fail(kWriteFailed, fd.error().text());
  if (format == AudioFormat::wav) return opened(WavSink::open(std::move(*fd)));
  return opened(OggOpusSink::open(std::move(*fd)));
}

}  // namespace

RecordingTap::~RecordingTap() { (void)stop(); }

void RecordingTap::hand_off(FrameView frame) noexcept {
  try {
    const std::scoped_lock lock(mutex_);
    if (!attached_ || attached_->closed->load()) return;
    RecorderMessage message{{frame.begin(), frame.end()}, dropped_.load()};
    switch (attached_->sender.try_push(message)) {
      case PushOutcome::ok:
        dropped_.store(0);
        break;
      case PushOutcome::full:
        dropped_.fetch_add(kFrameSamples);
        break;
      case PushOutcome::receiver_gone:
        attached_->closed->store(true);
        break;
    }
  } catch (...) {
    // Only the copy can fail: the frame is lost like one that found the
    // queue full, and becomes silence in the file.
    dropped_.fetch_add(kFrameSamples);
  }
}

Result<void> RecordingTap::start(std::string_view vault, std::string_view dir,
                                 std::optional<std::string_view> format,
                                 std::shared_ptr<bridge::Channel> errors) {
  const AudioFormat chosen = VORN_TRY(parse_format(format));
  const fs::path lecture = VORN_TRY(resolve_lecture_dir(vault, dir));
  const fs::path path = VORN_TRY(free_recording_path(lecture, chosen));
  VORN_TRY(reserve());
  auto sink = create_sink(path, chosen);
  const std::scoped_lock lock(mutex_);
  starting_ = false;
  if (!sink) return std::unexpected(std::move(sink).error());
  return attach_locked(std::move(*sink), std::move(errors));
}

Result<void> RecordingTap::reserve() {
  const std::scoped_lock lock(mutex_);
  if (attached_ || starting_) return fail(kWriteFailed);
  starting_ = true;
  return {};
}

Result<void> RecordingTap::attach(std::unique_ptr<RecordingSink> sink,
                                  std::shared_ptr<bridge::Channel> errors) {
  const std::scoped_lock lock(mutex_);
  if (starting_) return fail(kWriteFailed);
  return attach_locked(std::move(sink), std::move(errors));
}

Result<void> RecordingTap::attach_locked(std::unique_ptr<RecordingSink> sink,
                                         std::shared_ptr<bridge::Channel> errors) {
  if (attached_) return fail(kWriteFailed);
  auto [sender, receiver] = make_recorder_queue();
  auto closed = std::make_shared<std::atomic<bool>>(false);
  std::future<Result<void>> outcome;
  try {
    outcome =
        start_recorder(Recorder(std::move(receiver), std::move(sink), std::move(errors), closed));
  } catch (const std::system_error&) {
    return fail(kWriteFailed);
  }
  dropped_.store(0);
  attached_.emplace(Attached{std::move(sender), std::move(closed), std::move(outcome)});
  return {};
}

Result<void> RecordingTap::stop() {
  std::optional<Attached> detached;
  std::uint64_t dropped = 0;
  {
    const std::scoped_lock lock(mutex_);
    detached = std::exchange(attached_, std::nullopt);
    dropped = dropped_.exchange(0);
  }
  if (!detached) return {};
  // Frames dropped just before the stop are still capture time.
  if (dropped > 0) detached->sender.push(RecorderMessage{{}, dropped});
  detached->sender.close();
  try {
    return detached->outcome.get();
  } catch (...) {
    return fail(kWriteFailed);
  }
}

void RecordingTap::finalize_at_exit() {
  if (!stop()) log_warn("exit.audio_finalize_failed");
}

}  // namespace vorn::audio
