/*
 * Writes and reads the log and hands crash records over in two steps. crash_take lists the records
 * but leaves them on disk; crash_ack deletes those the caller names, so a record outlives a caller
 * that fails in between. log_tail and both crash commands resolve the data directory first and end
 * with its error if there is none.
 */
#include <string>
#include <vector>

#include "app/command_bodies.h"
#include "app/crash_records.h"
#include "core/data_dir.h"
#include "core/log.h"
#include "core/log_files.h"
#include "core/log_line.h"

namespace vorn::commands {

Result<Payload> log_write(const CommandContext& c) {
  // No data directory is resolved here, so a missing one does not fail the command.
  log(log_level_from_name(c.string("level")), c.string("message"));
  return Json(nullptr);
}

Result<Payload> log_tail(const CommandContext& c) {
  const auto dir = VORN_TRY(data_dir());
  return Json(vorn::log_tail(logs_dir(dir), c.uint("maxBytes")));
}

Result<Payload> crash_take(const CommandContext&) {
  const auto dir = VORN_TRY(data_dir());
  Json taken = Json::array();
  for (auto& [name, record] : list_crash_records(crash_dir(dir))) {
    taken.push_back(Json{{"name", name}, {"record", std::move(record)}});
  }
  return taken;
}

Result<Payload> crash_ack(const CommandContext& c) {
  const auto dir = VORN_TRY(data_dir());
  delete_crash_records(crash_dir(dir), c.strings("names"));
  return Json(nullptr);
}

// The developer monitor stays switched off in this build: fixed answers.
Result<Payload> devmon_append(const CommandContext&) { return Json(nullptr); }
Result<Payload> devmon_dir(const CommandContext&) { return fail("devmon.release"); }
Result<Payload> devmon_stats(const CommandContext&) { return fail("devmon.unavailable"); }

}  // namespace vorn::commands
