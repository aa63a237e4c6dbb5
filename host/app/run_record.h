// The run record "run.json": a sign of life that a clean exit deletes, so a
// record found at the next start tells that the previous run ended badly and
// how (shutdown, panic or killed).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/crash_records.h"

namespace vorn {

inline constexpr std::chrono::milliseconds kHeartbeatInterval = std::chrono::seconds(30);

enum class ExitKind { shutdown, panic, killed };

std::string_view exit_kind_name(ExitKind kind);

// What a previous run's run.json says. Members that are missing or not
// non-negative integers read as 0 (`started_at`) and `started_at` (`alive_at`);
// text that is not JSON reads as an object without members.
struct PreviousRun {
  std::int64_t started_at = 0;
  std::int64_t alive_at = 0;
  bool session_end = false;
};

PreviousRun parse_run_record(std::string_view text);

// A marked session end wins; else a panic record from this run or later
// makes it a panic; else the process vanished.
ExitKind classify_previous_run(const PreviousRun& run, const std::vector<CrashRecord>& records);

std::string exit_record_json(const PreviousRun& run, ExitKind kind, std::int64_t detected_at);
std::string run_record_json(std::int64_t started_at, std::int64_t alive_at, bool session_end);

// The run state of one process and its heartbeat. Every rewrite or deletion
// of run.json happens under one lock.
class RunRecord {
 public:
  explicit RunRecord(std::chrono::milliseconds heartbeat_interval = kHeartbeatInterval);
  ~RunRecord();
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;

  // Judges the previous run from its run.json (an exit record and a warning
  // when it ended abnormally) and writes this run's run.json. Returns this
  // run's start in Unix milliseconds.
  std::int64_t begin(const std::filesystem::path& crash_dir);

  // Rewrites run.json every interval until the clean end; thread "vorn-heartbeat".
  void start_heartbeat();

  // The run ended on purpose: run.json goes, the heartbeat stops.
  void clean_end();
  // The desktop session is ending: run.json says so from now on. Logs
  // "app.session_end".
  void session_end();

 private:
  struct State {
    std::filesystem::path crash_dir;
    std::int64_t started_at = 0;
    bool session_ending = false;
    bool ended = false;
  };

  static void write_locked(const State& state, std::int64_t alive_at);
  void heartbeat(std::uint64_t generation);

  const std::chrono::milliseconds interval_;
  std::mutex mutex_;  // guards everything below and every write of run.json
  std::condition_variable wake_;
  std::optional<State> state_;
  std::uint64_t generation_ = 0;  // moves on at each clean end, retiring the heartbeat
  bool stopping_ = false;

  std::mutex thread_mutex_;  // guards the heartbeat thread handle
  std::thread heartbeat_;
  std::uint64_t heartbeat_generation_ = 0;
};

// The process's run record, for start-up, the exit procedure, the updater and
// the session-end hook. Without begin() (no data directory) every call is a no-op.
RunRecord& run_record();

}  // namespace vorn
