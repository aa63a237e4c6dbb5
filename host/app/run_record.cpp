/*
 * Keeps run.json as a sign of life and turns one left over from an earlier run into an exit
 * record. begin() reads and classifies the old file first, then overwrites it with this run's
 * state. From then on the heartbeat thread refreshes alive_at, session_end() marks the ending and
 * clean_end() deletes the file. They share state_ under mutex_, and a generation counter tells a
 * sleeping heartbeat that its run is over. Until begin() has filled state_, none of the others
 * touches the file.
 */
#include "app/run_record.h"

#include <pthread.h>

#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/atomic_write.h"
#include "core/json_text.h"
#include "core/log.h"
#include "core/signal_stack.h"
#include "core/whole_file.h"

namespace vorn {

namespace {

namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;

fs::path run_json(const fs::path& crash_dir) { return crash_dir / "run.json"; }

std::optional<std::int64_t> non_negative_integer(const nlohmann::json& object,
                                                 std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    // A value above the signed maximum is refused, since the cast below would turn
    // 18446744073709551615 into -1.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
  }
  // The parser stores non-negative numbers as unsigned; this branch serves values built in code
  // from a signed int.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return it->get<std::int64_t>();
  return std::nullopt;
}

// Start-up steps 2 to 4: the previous run.json becomes an exit record; the
// file itself stays until this run's record replaces it.
void record_previous_exit(const fs::path& crash_dir, std::int64_t now) {
  const auto text = read_file_if_readable(run_json(crash_dir));
  if (!text) return;
  const PreviousRun previous = parse_run_record(*text);
  const ExitKind kind = classify_previous_run(previous, list_crash_records(crash_dir));
  write_crash_record(crash_dir, "exit", now, exit_record_json(previous, kind, now));
  log_warn("app.previous_exit kind=" + std::string(exit_kind_name(kind)));
}

}  // namespace

std::string_view exit_kind_name(ExitKind kind) {
  switch (kind) {
    case ExitKind::shutdown:
      return "shutdown";
    case ExitKind::panic:
      return "panic";
    case ExitKind::killed:
      return "killed";
  }
  return "killed";
}

PreviousRun parse_run_record(std::string_view text) {
  // Unreadable or too deep counts as an object without members.
  const auto json = parse_json(text).value_or(nlohmann::json());
  PreviousRun run;
  run.started_at = non_negative_integer(json, "started_at").value_or(0);
  // Needs started_at read first: {"started_at":1000} alone gives alive_at 1000, a run of zero
  // length.
  run.alive_at = non_negative_integer(json, "alive_at").value_or(run.started_at);
  if (json.is_object()) {
    const auto ending = json.find("ending");
    run.session_end = ending != json.end() && *ending == "session_end";
  }
  return run;
}

ExitKind classify_previous_run(const PreviousRun& run, const std::vector<CrashRecord>& records) {
  if (run.session_end) return ExitKind::shutdown;
  for (const CrashRecord& record : records) {
    if (!record.name.starts_with("panic-")) continue;
    // Panic records without a usable "at" are passed over. With started_at 1000, a panic at 999
    // belongs to an earlier run and one at 1000 counts.
    const auto at = non_negative_integer(record.record, "at");
    if (at && *at >= run.started_at) return ExitKind::panic;
  }
  return ExitKind::killed;
}

std::string exit_record_json(const PreviousRun& run, ExitKind kind, std::int64_t detected_at) {
  const std::int64_t at = run.alive_at;
  // Whole seconds, rounded down: 1000 to 62999 is 61999 ms, so 61. If the clock was set back and
  // alive_at lies before started_at, the result is 0, not negative.
  const std::int64_t run_sec = at > run.started_at ? (at - run.started_at) / 1000 : 0;
  return OrderedJson{{"kind", "exit"},     {"exit", exit_kind_name(kind)},
                     {"at", at},           {"started_at", run.started_at},
                     {"run_sec", run_sec}, {"detected_at", detected_at}}
      .dump();
}

std::string run_record_json(std::int64_t started_at, std::int64_t alive_at, bool session_end) {
  OrderedJson record{{"started_at", started_at}, {"alive_at", alive_at}, {"ending", nullptr}};
  if (session_end) record["ending"] = "session_end";
  return record.dump();
}

RunRecord::RunRecord(std::chrono::milliseconds heartbeat_interval)
    : interval_(heartbeat_interval) {}

RunRecord::~RunRecord() {
  {
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // mutex_ is released by now; the heartbeat must take it to wake up and return, so joining while
  // holding it would hang.
  const std::scoped_lock threads(thread_mutex_);
  if (heartbeat_.joinable()) heartbeat_.join();
}

std::int64_t RunRecord::begin(const fs::path& crash_dir) {
  const std::int64_t now = unix_now_ms();
  // Must run before write_locked() below, which overwrites the file this reads.
  record_previous_exit(crash_dir, now);
  const std::scoped_lock lock(mutex_);
  state_ = State{.crash_dir = crash_dir, .started_at = now};
  write_locked(*state_, now);
  return now;
}

void RunRecord::start_heartbeat() {
  // Held across the join and the start, so two callers cannot both replace heartbeat_. The thread
  // itself takes only mutex_, never this one.
  const std::scoped_lock threads(thread_mutex_);
  std::uint64_t generation = 0;
  {
    const std::scoped_lock lock(mutex_);
    if (!state_ || state_->ended || stopping_) return;
    generation = generation_;
  }
  if (heartbeat_.joinable()) {
    if (heartbeat_generation_ == generation) return;
    heartbeat_.join();  // retired by a clean end, so it is already on its way out
  }
  heartbeat_generation_ = generation;
  heartbeat_ = std::thread([this, generation] { heartbeat(generation); });
}

void RunRecord::clean_end() {
  {
    const std::scoped_lock lock(mutex_);
    if (!state_) return;
    // The flag, the new generation and the removal share one lock, so no heartbeat can write the
    // file back after it is gone.
    state_->ended = true;
    ++generation_;
    std::error_code ignored;
    fs::remove(run_json(state_->crash_dir), ignored);
  }
  wake_.notify_all();
}

void RunRecord::session_end() {
  log_info("app.session_end");
  const std::scoped_lock lock(mutex_);
  if (!state_ || state_->ended) return;
  state_->session_ending = true;
  write_locked(*state_, unix_now_ms());
}

// Callers hold mutex_. A failed write is ignored; the next heartbeat tries again.
void RunRecord::write_locked(const State& state, std::int64_t alive_at) {
  (void)atomic_write(run_json(state.crash_dir),
                     run_record_json(state.started_at, alive_at, state.session_ending));
}

void RunRecord::heartbeat(std::uint64_t generation) {
  use_signal_stack();
  pthread_setname_np(pthread_self(), "vorn-heartbeat");
  std::unique_lock lock(mutex_);
  while (true) {
    // The lock is released while waiting. True means this heartbeat is retired or the object is
    // being destroyed; false means a full interval passed and a write is due.
    const bool woken =
        wake_.wait_for(lock, interval_, [&] { return stopping_ || generation_ != generation; });
    if (woken || !state_ || state_->ended) return;
    write_locked(*state_, unix_now_ms());
  }
}

RunRecord& run_record() {
  // Never destroyed: the heartbeat may still be asleep when the process ends,
  // and nothing at exit should wait for it.
  static auto* const record = new RunRecord();
  return *record;
}

}  // namespace vorn
