// One window of the voice detector's network against onnxruntime on the same
// windows of the same audio.
//
// Ours: VadModel::window over every window of the speech fixture in order,
// the recurrent state carried, each window timed. The reference:
// onnxruntime-node with one thread (tools/vad/bench_onnxruntime.mjs, run by
// this binary through node), session.run per window after a warm-up pass.
// Both counters are medians per window; ratio_vs_onnxruntime is ours over
// theirs. The reference's time includes node's call into the runtime, which
// is what a host embedding a runtime would pay as well.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "audio/vad_model.h"
#include "audio/vad_test_data.h"
#include "bench_timing.h"

namespace {

using vorn::audio::kVadContextSamples;
using vorn::audio::kVadInputSamples;
using vorn::audio::kVadWindowSamples;

// The fixture as the detector frames it: 64 context samples + 512 new ones.
std::vector<std::array<float, kVadInputSamples>> fixture_windows() {
  const auto samples = vorn::audio::testing::speech_samples();
  std::vector<std::array<float, kVadInputSamples>> windows;
  std::array<float, kVadInputSamples> x{};
  for (std::size_t start = 0; start + kVadWindowSamples <= samples.size();
       start += kVadWindowSamples) {
    std::copy(x.end() - kVadContextSamples, x.end(), x.begin());
    for (std::size_t i = 0; i < kVadWindowSamples; ++i) {
      x[kVadContextSamples + i] = static_cast<float>(samples[start + i]) / 32768.0F;
    }
    windows.push_back(x);
  }
  return windows;
}

// Median microseconds per window of onnxruntime-node, or nothing when node or
// the tools workspace is missing.
std::optional<double> onnxruntime_us_per_window() {
  const std::string command = std::string("'") + VORN_NODE + "' '" + VORN_SOURCE_DIR +
                              "/tools/vad/bench_onnxruntime.mjs' '" +
                              vorn::audio::testing::testdata_path("vad_speech_16k.s16") + "'";
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return std::nullopt;
  std::string out;
  std::array<char, 256> chunk{};
  while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe.get()) != nullptr) {
    out += chunk.data();
  }
  const auto json = nlohmann::json::parse(out, nullptr, false);
  if (!json.is_object() || !json.contains("median_us")) return std::nullopt;
  return json["median_us"].get<double>();
}

void BM_VadWindow(benchmark::State& state) {
  static const auto windows = fixture_windows();
  static const std::optional<double> reference_us = onnxruntime_us_per_window();
  const vorn::audio::VadModel& model = vorn::audio::VadModel::embedded();
  std::vector<double> samples;
  for (auto _ : state) {
    vorn::audio::VadRecurrentState recurrent;
    for (const auto& x : windows) {
      samples.push_back(
          vorn::bench::seconds([&] { benchmark::DoNotOptimize(model.window(recurrent, x)); }));
    }
  }
  const double ours_us = vorn::bench::median(samples) * 1e6;
  state.counters["us_per_window"] = ours_us;
  if (reference_us) {
    state.counters["onnxruntime_us_per_window"] = *reference_us;
    state.counters["ratio_vs_onnxruntime"] = ours_us / *reference_us;
  } else {
    state.SetLabel("onnxruntime-node not available: no reference");
  }
}
BENCHMARK(BM_VadWindow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
