// The built-in recogniser on Debian's recorded English speech
// (pocketsphinx-testdata), fed in 20 ms frames as a live page sends them.
//
// Counters:
// - rtf: decoder CPU time over audio time, on one thread (one core); the
//   reference is real time itself (goal at most 0.3).
// - partial_p50_ms / partial_p95_ms: for each final word, how much audio
//   after the word's end the decoder had heard when the word first showed
//   in a partial (in the final, when no partial had it); goal p95 <= 300.
// - wer: word error rate of the finals over the recordings' transcripts, a
//   number to watch rather than a pass mark.
// - load_ms: opening a recogniser (model and language model).
// - rss_mib_per_decoder / peak_rss_mib: resident memory one loaded decoder
//   adds, and this process's peak with two loaded, as a host with two
//   connections would hold.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "recognition/model_files.h"
#include "recognition/pocketsphinx_recognizer.h"
#include "recognition/testing/librivox.h"

namespace {

using namespace vorn::recognition;

constexpr std::size_t kFrameSamples = 320;

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM").
double status_mib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0;
}

std::vector<std::string> split_words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::size_t edit_distance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

struct RecordingRun {
  std::vector<std::string> heard;  // words of the finals
  std::vector<double> latencies_ms;
  double cpu_seconds = 0;
};

// Decodes one recording; partials are kept with the audio time they came at.
RecordingRun decode(Recognizer& recognizer, const std::vector<std::int16_t>& audio) {
  RecordingRun run;
  std::vector<PartialResult> partials;
  std::vector<std::pair<FinalResult, std::int64_t>> finals;  // with the audio time they came at
  const double start = thread_cpu_seconds();
  auto take = [&](RecognitionEvents events, std::int64_t heard_ms) {
    for (auto& event : events) {
      if (auto* partial = std::get_if<PartialResult>(&event)) partials.push_back(*partial);
      if (auto* final = std::get_if<FinalResult>(&event)) finals.emplace_back(*final, heard_ms);
    }
  };
  for (std::size_t at = 0; at < audio.size(); at += kFrameSamples) {
    const std::size_t count = std::min(kFrameSamples, audio.size() - at);
    take(*recognizer.accept(std::span(audio).subspan(at, count)),
         static_cast<std::int64_t>(at + count) * 1000 / kSampleRate);
  }
  take(*recognizer.finish_utterance(),
       static_cast<std::int64_t>(audio.size()) * 1000 / kSampleRate);
  run.cpu_seconds = thread_cpu_seconds() - start;

  for (const auto& [final, final_at_ms] : finals) {
    for (std::size_t i = 0; i < final.words.size(); ++i) {
      const auto& word = final.words[i];
      run.heard.push_back(word.text);
      // The k-th "the" of a final shows when a partial of its utterance first
      // holds k of them, whatever the words around it.
      const auto occurrence = std::count_if(final.words.begin(), final.words.begin() + i + 1,
                                            [&](const auto& w) { return w.text == word.text; });
      double shown_ms = static_cast<double>(final_at_ms);
      for (const auto& partial : partials) {
        const auto words = split_words(partial.text);
        if (partial.end_ms >= final.start_ms &&
            std::count(words.begin(), words.end(), word.text) >= occurrence) {
          shown_ms = static_cast<double>(partial.end_ms);
          break;
        }
      }
      run.latencies_ms.push_back(std::max(0.0, shown_ms - static_cast<double>(word.end_ms)));
    }
  }
  return run;
}

void BM_RecogniseRecordings(benchmark::State& state) {
  const auto& recordings = testing::librivox_recordings();
  std::vector<std::vector<std::int16_t>> audio;
  double audio_seconds = 0;
  for (const auto& recording : recordings) {
    audio.push_back(testing::read_recording(recording));
    audio_seconds += static_cast<double>(audio.back().size()) / kSampleRate;
  }
  const auto open = pocketsphinx_factory(default_model_root());
  double cpu = 0;
  std::size_t errors = 0;
  std::size_t reference_words = 0;
  std::vector<double> latencies;
  for (auto _ : state) {
    cpu = 0;
    errors = 0;
    reference_words = 0;
    latencies.clear();
    for (std::size_t i = 0; i < recordings.size(); ++i) {
      auto recognizer = open({});
      if (!recognizer) {
        state.SkipWithError(recognizer.error().text().c_str());
        return;
      }
      const RecordingRun run = decode(**recognizer, audio[i]);
      const auto reference = split_words(recordings[i].transcript);
      errors += edit_distance(reference, run.heard);
      reference_words += reference.size();
      cpu += run.cpu_seconds;
      latencies.insert(latencies.end(), run.latencies_ms.begin(), run.latencies_ms.end());
    }
  }
  state.counters["rtf"] = cpu / audio_seconds;
  state.counters["wer"] = static_cast<double>(errors) / static_cast<double>(reference_words);
  state.counters["partial_p50_ms"] = percentile(latencies, 0.5);
  state.counters["partial_p95_ms"] = percentile(latencies, 0.95);
  std::printf("recognition: rtf %.3f wer %.3f partial latency p50 %.0f ms p95 %.0f ms\n",
              cpu / audio_seconds, state.counters["wer"].value, percentile(latencies, 0.5),
              percentile(latencies, 0.95));
}
BENCHMARK(BM_RecogniseRecordings)->Unit(benchmark::kSecond)->Iterations(1);

void BM_LoadModel(benchmark::State& state) {
  const auto open = pocketsphinx_factory(default_model_root());
  std::vector<double> load_seconds;
  for (auto _ : state) {
    std::unique_ptr<Recognizer> recognizer;
    load_seconds.push_back(vorn::bench::seconds([&] { recognizer = std::move(*open({})); }));
  }
  state.counters["load_ms"] = vorn::bench::median(load_seconds) * 1000;
}
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DecoderMemory(benchmark::State& state) {
  const auto open = pocketsphinx_factory(default_model_root());
  for (auto _ : state) {
    const double before = status_mib("VmRSS");
    auto first = std::move(*open({}));
    const double one = status_mib("VmRSS");
    auto second = std::move(*open({}));
    state.counters["rss_mib_per_decoder"] = one - before;
    state.counters["peak_rss_mib"] = status_mib("VmHWM");
  }
}
BENCHMARK(BM_DecoderMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
