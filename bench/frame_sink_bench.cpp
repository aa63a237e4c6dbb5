// What capture costs the capture thread per second of audio: a 48 kHz stereo
// device signal in 10 ms packets through the conversion pipeline and the
// whole frame sink (recorder hand-off, ring, frames channel, voice detector,
// level meter), against the real time it represents. The pipeline alone runs
// beside it so the sink's own share shows.
//
// Time is the thread's CPU time, so waiting on a busy machine does not count.

#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "audio/frame_sink.h"
#include "audio/pipeline.h"
#include "audio/vad_model.h"
#include "bench_timing.h"
#include "bridge/socket_hub.h"

namespace {

using namespace vorn::audio;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kSeconds = 10;
constexpr std::size_t kPacketFrames = kRate / 100;

// The page's socket, as fast as it can be: the frame is queued and forgotten.
class DiscardingSocket final : public vorn::bridge::SocketConnection {
 public:
  bool send_text(std::string) override { return true; }
  bool send_binary(std::string) override { return true; }
  bool open() const override { return true; }
};

std::vector<float> device_signal() {
  std::mt19937 noise(7);
  std::normal_distribution<float> hiss(0.0F, 0.02F);
  std::vector<float> samples(std::size_t{kRate} * kSeconds * 2);
  for (std::size_t i = 0; i < samples.size() / 2; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const auto voice = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * t) *
                                          (0.5 + 0.5 * std::sin(2 * std::numbers::pi * 3 * t)));
    samples[2 * i] = voice + hiss(noise);
    samples[2 * i + 1] = voice + hiss(noise);
  }
  return samples;
}

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds to push the whole signal through a fresh pipeline into `sink`.
double run_capture(const std::vector<float>& signal, const FrameCallback& sink) {
  auto pipeline = Pipeline::create(kRate, 2);
  const double start = thread_cpu_seconds();
  for (std::size_t at = 0; at < signal.size(); at += kPacketFrames * 2) {
    (void)pipeline->push(std::span(signal).subspan(at, kPacketFrames * 2), sink);
  }
  (void)pipeline->flush(sink);
  return thread_cpu_seconds() - start;
}

void BM_CaptureThreadPerAudioSecond(benchmark::State& state) {
  const auto signal = device_signal();
  const auto& model = VadModel::embedded();
  auto socket = std::make_shared<DiscardingSocket>();
  std::vector<double> whole;
  std::vector<double> pipeline_only;
  for (auto _ : state) {
    RecordingTap tap;
    AudioRing ring;
    auto channel = [&socket](std::uint32_t id) {
      return std::make_shared<vorn::bridge::Channel>(socket, id);
    };
    EngineFrameSink sink(tap, ring, model, {channel(1), channel(2), channel(3), channel(4)});
    whole.push_back(run_capture(signal, [&sink](FrameView frame) { sink.on_frame(frame); }));
    pipeline_only.push_back(
        run_capture(signal, [](FrameView frame) { benchmark::DoNotOptimize(frame.data()); }));
  }
  const double per_second = vorn::bench::median(whole) / kSeconds;
  state.counters["cpu_ms_per_audio_s"] = per_second * 1000;
  state.counters["ratio_vs_realtime"] = per_second;
  state.counters["ratio_vs_pipeline_only"] =
      vorn::bench::median(whole) / vorn::bench::median(pipeline_only);
}
BENCHMARK(BM_CaptureThreadPerAudioSecond)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
