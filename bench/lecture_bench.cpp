// Lecture file operations against plain file-system work in the same run.
//
// lecture_list over a vault of 10,000 lectures, against a walk of the same
// roots that reads every lecture.json with std::ifstream and parses nothing:
// the ratio is what resolving, checking and parsing add to the reads the
// listing cannot avoid.
//
// lecture_append, against open(O_APPEND) + write + close of the same line on
// the same file: the ratio is what path resolution, the moved check, the lock
// and the look at the last byte cost per line.
//
// Both sides run in every iteration, alternating which goes first, and the
// counters are medians, so that a neighbour process or a frequency change
// affects both alike.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "store/lecture_list.h"
#include "store/lecture_text.h"

namespace {
namespace fs = std::filesystem;

constexpr int kLectures = 10'000;
constexpr int kAppendsPerRound = 1'000;

// In memory where the system offers it: on a virtual disk, removing 20,000
// files took longer than all the measuring. Both sides of every ratio run in
// the same place, so the ratios hold either way.
fs::path scratch_base() {
  std::error_code ec;
  const fs::path shm = "/dev/shm";
  if (fs::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0) return shm;
  return fs::temp_directory_path();
}

// A temporary vault, removed at exit.
class BenchVault {
 public:
  BenchVault() {
    std::random_device seed;
    root_ = scratch_base() / ("vorn-lecture-bench-" + std::to_string(seed()));
    fs::create_directories(root_);
    root_ = fs::canonical(root_);
  }
  BenchVault(const BenchVault&) = delete;
  BenchVault& operator=(const BenchVault&) = delete;
  ~BenchVault() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// What the page writes, at its usual size, so parsing costs what it costs.
std::string record(int i) {
  return "{\n  \"version\": 1,\n  \"id\": \"6f1c2a9e-0000-4000-8000-" + std::to_string(100000 + i) +
         "\",\n  \"startedAt\": " + std::to_string(1700000000000LL + i * 60000LL) +
         ",\n  \"endedAt\": " + std::to_string(1700000000000LL + i * 60000LL + 5400000) +
         ",\n  \"title\": \"Lecture " + std::to_string(i) +
         "\",\n  \"titleEdited\": false,\n  \"sentences\": 812,\n  \"folder\": null,\n"
         "  \"telemetryId\": \"t\",\n  \"context\": {\n    \"version\": 1,\n    \"topic\": "
         "\"线性代数\",\n    \"terms\": [\"eigenvalue\", \"kernel\", \"basis\"]\n  },\n"
         "  \"translateTo\": \"zh\"\n}";
}

// 4,000 unfiled, 3,000 in the default folder, 1,000 in each of three folders.
const std::vector<fs::path>& lecture_roots(const fs::path& vault) {
  static const std::vector<fs::path> roots = {vault / ".vorn" / "recordings", vault / "未分类",
                                              vault / "Algebra", vault / "Biology",
                                              vault / "Chemistry"};
  return roots;
}

void fill_vault(const fs::path& vault) {
  const auto& roots = lecture_roots(vault);
  for (int i = 0; i < kLectures; ++i) {
    const std::size_t root = i < 4000 ? 0 : i < 7000 ? 1 : 2 + static_cast<std::size_t>(i % 3);
    const fs::path lecture = roots[root] / ("2024-03-05 0930 " + std::to_string(i));
    fs::create_directories(lecture);
    std::ofstream(lecture / "lecture.json") << record(i);
    std::ofstream(lecture / "sentences.jsonl") << R"({"text":"not read by the listing"})" << '\n';
  }
}

// Made on first use only, so that running the append benchmark alone does
// not pay for it.
const BenchVault& listing_vault() {
  static const BenchVault vault;
  static const bool filled = (fill_vault(vault.root()), true);
  (void)filled;
  return vault;
}

// The reference: the same reads with nothing around them.
std::size_t read_every_record(const fs::path& vault) {
  std::size_t read = 0;
  for (const fs::path& root : lecture_roots(vault)) {
    for (const auto& entry : fs::directory_iterator(root)) {
      std::ifstream in(entry.path() / "lecture.json", std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      read += text.empty() ? 0 : 1;
    }
  }
  return read;
}

using vorn::bench::median;
using vorn::bench::seconds;

// Times both sides once per iteration, alternating the order; the
// benchmark's own time is ours.
template <class Ours, class Reference>
std::pair<double, double> measure_alternating(benchmark::State& state, Ours&& ours,
                                              Reference&& reference) {
  std::vector<double> ours_s;
  std::vector<double> reference_s;
  bool ours_first = true;
  for (auto _ : state) {
    if (!ours_first) reference_s.push_back(seconds(reference));
    const double ours_time = seconds(ours);
    if (ours_first) reference_s.push_back(seconds(reference));
    ours_first = !ours_first;
    ours_s.push_back(ours_time);
    state.SetIterationTime(ours_time);
  }
  return {median(std::move(ours_s)), median(std::move(reference_s))};
}

void BM_LectureList(benchmark::State& state) {
  const fs::path& vault = listing_vault().root();
  std::size_t listed = 0;
  std::size_t read = 0;
  const auto [ours, reference] = measure_alternating(
      state,
      [&] {
        const auto lectures = vorn::lecture_list(vault.string());
        listed = lectures ? lectures->size() : 0;
      },
      [&] { read = read_every_record(vault); });
  if (listed != kLectures || read != kLectures) {
    state.SkipWithError("the listing or the reference missed lectures");
    return;
  }
  state.counters["list_ms"] = ours * 1e3;
  state.counters["reference_ms"] = reference * 1e3;
  state.counters["ratio_vs_reads"] = ours / reference;
}
BENCHMARK(BM_LectureList)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

bool plain_append(const fs::path& file, const std::string& line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  return ::close(fd) == 0 && written;
}

void BM_LectureAppend(benchmark::State& state) {
  const BenchVault vault;
  const std::string dir = "Algebra/2024-03-05 0930";
  fs::create_directories(vault.root() / dir);
  const fs::path file = vault.root() / dir / "sentences.jsonl";
  const std::string line =
      R"({"i":12,"start":123456,"end":125789,"text":"the kernel of a linear map is a subspace",)"
      R"("translation":"线性映射的核是一个子空间"})";
  const std::string plain_line = line + "\n";
  bool ok = true;
  const auto [ours, reference] = measure_alternating(
      state,
      [&] {
        for (int i = 0; i < kAppendsPerRound; ++i) {
          ok = vorn::lecture_append(vault.root().string(), dir, "sentences.jsonl", line) && ok;
        }
      },
      [&] {
        for (int i = 0; i < kAppendsPerRound; ++i) ok = plain_append(file, plain_line) && ok;
      });
  if (!ok) {
    state.SkipWithError("an append failed");
    return;
  }
  state.counters["lines_per_s"] = kAppendsPerRound / ours;
  state.counters["reference_lines_per_s"] = kAppendsPerRound / reference;
  state.counters["ratio_vs_plain"] = ours / reference;
}
BENCHMARK(BM_LectureAppend)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
