// Timing helpers shared by the benchmarks: wall time of one call, and the
// median of samples (a descheduled call on a small shared machine would
// outweigh thousands of others in a mean).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace vorn::bench {

template <class F>
double seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> samples) {
  const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
  std::nth_element(samples.begin(), middle, samples.end());
  return *middle;
}

}  // namespace vorn::bench
