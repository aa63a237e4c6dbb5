// The lecture recorder's Opus path against bare libopus in the same run.
//
// Ours: the Ogg/Opus sink records 60 s of 20 ms frames into a new file (the
// encoder set-up, the header pages, a page per second and its flushes
// included). Reference: opus_encode of the same frames with the same
// settings into a buffer, nothing written. The ratio is what the container,
// the file writes and the flushes add to the encoding the recorder cannot
// avoid.
//
// The file lies in memory (/dev/shm) for the first benchmark, so the ratio is
// the sink's own work; the second puts it in the temporary directory, where
// the flushes every five seconds reach a real disk.
//
// Both sides run in every iteration, alternating which goes first, and the
// counters are medians, so that a neighbour process affects both alike.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <opus/opus.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "audio/frame.h"
#include "audio/ogg_opus_sink.h"
#include "bench_timing.h"

namespace {
namespace fs = std::filesystem;
using vorn::audio::Frame;
using vorn::audio::kFrameRate;
using vorn::audio::kFrameSamples;

constexpr std::size_t kFrames = 60 * kFrameRate / kFrameSamples;

// Voice-like input: a gliding tone with noise, so the encoder has to work
// rather than coast through silence.
std::vector<Frame> frames() {
  std::vector<Frame> out(kFrames);
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, 800.0);
  double phase = 0;
  for (std::size_t f = 0; f < kFrames; ++f) {
    for (std::size_t i = 0; i < kFrameSamples; ++i) {
      const double t = static_cast<double>(f * kFrameSamples + i) / kFrameRate;
      phase += 2.0 * 3.141592653589793 * (180.0 + 120.0 * std::sin(t)) / kFrameRate;
      out[f][i] = static_cast<std::int16_t>(9000.0 * std::sin(phase) + noise(random));
    }
  }
  return out;
}

class ScratchDir {
 public:
  explicit ScratchDir(const fs::path& base) {
    std::random_device seed;
    path_ = base / ("vorn-record-bench-" + std::to_string(seed()));
    fs::create_directories(path_);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

bool record(const fs::path& file, const std::vector<Frame>& input) {
  vorn::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd.valid()) return false;
  auto sink = vorn::audio::OggOpusSink::open(std::move(fd));
  if (!sink) return false;
  for (const Frame& frame : input) {
    if (!(*sink)->write(frame)) return false;
  }
  const bool finished = (*sink)->finish().has_value();
  sink->reset();
  std::error_code ignored;
  fs::remove(file, ignored);
  return finished;
}

// The reference: the encoder the sink wraps, with the sink's settings.
std::size_t encode_only(const std::vector<Frame>& input) {
  int status = OPUS_OK;
  OpusEncoder* encoder = opus_encoder_create(kFrameRate, 1, OPUS_APPLICATION_VOIP, &status);
  if (status != OPUS_OK) return 0;
  opus_encoder_ctl(encoder, OPUS_SET_BITRATE(24000));
  std::vector<unsigned char> packet(1275);
  std::size_t bytes = 0;
  for (const Frame& frame : input) {
    const int length = opus_encode(encoder, frame.data(), static_cast<int>(kFrameSamples),
                                   packet.data(), static_cast<opus_int32>(packet.size()));
    bytes += length > 0 ? static_cast<std::size_t>(length) : 0;
  }
  opus_encoder_destroy(encoder);
  return bytes;
}

fs::path memory_base() {
  std::error_code ec;
  const fs::path shm = "/dev/shm";
  if (fs::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0) return shm;
  return fs::temp_directory_path();
}

void run(benchmark::State& state, const fs::path& base) {
  static const std::vector<Frame> input = frames();
  const ScratchDir dir(base);
  std::vector<double> ours_s;
  std::vector<double> reference_s;
  bool ok = true;
  std::size_t encoded = 0;
  int n = 0;
  for (auto _ : state) {
    const fs::path file = dir.path() / ("audio-" + std::to_string(n++) + ".opus");
    const auto ours = [&] { ok = record(file, input) && ok; };
    const auto reference = [&] { encoded = encode_only(input); };
    const bool ours_first = n % 2 == 1;
    if (!ours_first) reference_s.push_back(vorn::bench::seconds(reference));
    const double ours_time = vorn::bench::seconds(ours);
    if (ours_first) reference_s.push_back(vorn::bench::seconds(reference));
    ours_s.push_back(ours_time);
    state.SetIterationTime(ours_time);
  }
  if (!ok || encoded == 0) {
    state.SkipWithError("recording or encoding failed");
    return;
  }
  const double ours = vorn::bench::median(std::move(ours_s));
  const double reference = vorn::bench::median(std::move(reference_s));
  state.counters["record_ms"] = ours * 1e3;
  state.counters["opus_encode_ms"] = reference * 1e3;
  state.counters["realtime_x"] = 60.0 / ours;
  state.counters["ratio_vs_opus_encode"] = ours / reference;
}

void BM_RecordOpusInMemory(benchmark::State& state) { run(state, memory_base()); }
BENCHMARK(BM_RecordOpusInMemory)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_RecordOpusOnDisk(benchmark::State& state) { run(state, fs::temp_directory_path()); }
BENCHMARK(BM_RecordOpusOnDisk)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
