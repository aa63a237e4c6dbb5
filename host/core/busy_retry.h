// The waits before the 1st to 5th retry of an operation refused because
// another program holds the file.
#pragma once

#include <array>
#include <chrono>
#include <expected>
#include <system_error>
#include <thread>

namespace vorn {

// Errors that mean another program holds the file, worth waiting for.
bool is_busy(std::error_code ec);

inline constexpr std::array<std::chrono::milliseconds, 5> kBusyRetryWaits = {
    std::chrono::milliseconds(50), std::chrono::milliseconds(100), std::chrono::milliseconds(200),
    std::chrono::milliseconds(300), std::chrono::milliseconds(400)};

// Runs `attempt` (returning std::expected<T, std::error_code>) until it
// succeeds, fails with an error that is not busy, or the retries are spent.
template <typename Attempt>
auto retry_while_busy(Attempt&& attempt) -> decltype(attempt()) {
  auto result = attempt();
  for (const auto wait : kBusyRetryWaits) {
    if (result || !is_busy(result.error())) return result;
    std::this_thread::sleep_for(wait);
    result = attempt();
  }
  return result;
}

}  // namespace vorn
