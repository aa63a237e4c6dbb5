// The rate converter against libsoxr at its HQ quality, on the same audio in
// the same run.
//
// Ten seconds of a stereo device signal (two tones under noise) at 48 kHz,
// and at 44.1 kHz for the rates that fall between table points, are
// downmixed once, outside the timing, and converted to 16 kHz mono by both in
// packets of 10 ms, as a capture device delivers them, then flushed. Creating
// each converter is not timed: a capture builds one per device, not per
// packet.
//
// Both sides run in every iteration, alternating which goes first, and the
// counters are medians, so that a neighbour process or a frequency change
// affects both alike.

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "audio/resample.h"
#include "bench_timing.h"

namespace {

constexpr std::uint32_t kSeconds = 10;

using vorn::bench::median;
using vorn::bench::seconds;

// The one place that owns a libsoxr handle.
using SoxrHandle = std::unique_ptr<soxr, decltype(&soxr_delete)>;

SoxrHandle make_soxr(std::uint32_t rate) {
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  SoxrHandle handle(soxr_create(rate, 16000, 1, &error, &io, &quality, &runtime), &soxr_delete);
  if (error != nullptr) handle.reset();
  return handle;
}

// A stereo device signal, downmixed by the mean as the pipeline does it.
std::vector<float> downmixed_signal(std::uint32_t rate) {
  std::mt19937 random(1);
  std::normal_distribution<float> noise(0.0F, 0.05F);
  std::vector<float> mono(static_cast<std::size_t>(rate) * kSeconds);
  for (std::size_t i = 0; i < mono.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const auto left =
        static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * t)) + noise(random);
    const auto right =
        static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 1000 * t)) + noise(random);
    mono[i] = (left + right) / 2.0F;
  }
  return mono;
}

double run_ours(std::uint32_t rate, std::span<const float> input, std::vector<float>& out) {
  auto resampler = vorn::audio::Resampler::create(rate);
  out.clear();
  const std::size_t packet = rate / 100;
  const double elapsed = seconds([&] {
    for (std::size_t offset = 0; offset < input.size(); offset += packet) {
      (void)resampler->push(input.subspan(offset, std::min(packet, input.size() - offset)), out);
    }
    resampler->flush(out);
  });
  benchmark::DoNotOptimize(out.data());
  return elapsed;
}

double run_soxr(std::uint32_t rate, std::span<const float> input, std::vector<float>& out) {
  const SoxrHandle soxr = make_soxr(rate);
  if (!soxr) return 0.0;
  out.assign(input.size(), 0.0F);  // far more room than a downsampler needs
  const std::size_t packet = rate / 100;
  std::size_t written = 0;
  const double elapsed = seconds([&] {
    std::size_t done = 0;
    for (std::size_t offset = 0; offset < input.size(); offset += packet) {
      const std::size_t size = std::min(packet, input.size() - offset);
      soxr_process(soxr.get(), input.data() + offset, size, nullptr, out.data() + written,
                   out.size() - written, &done);
      written += done;
    }
    // A null input is libsoxr's end of stream: it drains what it holds.
    do {
      soxr_process(soxr.get(), nullptr, 0, nullptr, out.data() + written, out.size() - written,
                   &done);
      written += done;
    } while (done > 0);
  });
  out.resize(written);
  benchmark::DoNotOptimize(out.data());
  return elapsed;
}

void BM_Resample(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  const std::vector<float> input = downmixed_signal(rate);
  std::vector<float> ours_out;
  std::vector<float> soxr_out;
  std::vector<double> ours_s;
  std::vector<double> soxr_s;
  bool ours_first = true;
  for (auto _ : state) {
    if (!ours_first) soxr_s.push_back(run_soxr(rate, input, soxr_out));
    const double ours = run_ours(rate, input, ours_out);
    if (ours_first) soxr_s.push_back(run_soxr(rate, input, soxr_out));
    ours_first = !ours_first;
    ours_s.push_back(ours);
    state.SetIterationTime(ours);
  }
  if (ours_out.size() != 16000 * kSeconds || soxr_out.size() < 16000 * kSeconds - 16) {
    state.SkipWithError("a converter lost output");
    return;
  }
  const double ours = median(std::move(ours_s));
  const double reference = median(std::move(soxr_s));
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["soxr_hq_ms"] = reference * 1e3;
  state.counters["x_realtime"] = kSeconds / ours;
  state.counters["ratio_vs_soxr_hq"] = ours / reference;
}
BENCHMARK(BM_Resample)
    ->Arg(48000)
    ->Arg(44100)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
