// A host executable started as a child process for tests: fresh data and
// home folders, headless, with the bridge address read from its stdout.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vorn::testing {

class HostProcess {
 public:
  // Starts `executable --headless` with VORN_DATA_DIR and HOME set and waits
  // for its "vorn listening on <url>" line; throws when none comes.
  HostProcess(const std::string& executable, const std::filesystem::path& data_dir,
              const std::filesystem::path& home);
  // Kills the process when it still runs.
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  std::uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }

  void send_signal(int signal) const;
  // The wait status once the process ended, nullopt when it still runs after `timeout`.
  std::optional<int> wait(std::chrono::milliseconds timeout);

 private:
  void read_address();

  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::optional<int> status_;
  std::uint16_t port_ = 0;
  std::string token_;
};

}  // namespace vorn::testing
