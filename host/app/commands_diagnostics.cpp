#include <string>
#include <vector>

#include "app/arg_shapes.h"
#include "app/command_parts.h"
#include "app/crash_records.h"
#include "app/data_dir.h"
#include "app/log.h"
#include "app/log_files.h"
#include "app/log_line.h"

namespace vorn {

using enum ArgType;
using enum RunMode;

namespace {

Result<Payload> write_log_line(const CommandContext& c) {
  log(log_level_from_name(c.string("level")), c.string("message"));
  return Json(nullptr);
}

Result<Payload> tail_logs(const CommandContext& c) {
  const auto dir = VORN_TRY(data_dir());
  return Json(log_tail(logs_dir(dir), c.uint("maxBytes")));
}

Result<Payload> take_crash_records() {
  const auto dir = VORN_TRY(data_dir());
  Json taken = Json::array();
  for (auto& [name, record] : list_crash_records(crash_dir(dir))) {
    taken.push_back(Json{{"name", name}, {"record", std::move(record)}});
  }
  return taken;
}

Result<Payload> acknowledge_crash_records(const CommandContext& c) {
  const auto dir = VORN_TRY(data_dir());
  delete_crash_records(crash_dir(dir), c.strings("names"));
  return Json(nullptr);
}

}  // namespace

std::vector<CommandSpec> diagnostics_commands() {
  return {
      {"log_write", {{"level", string}, {"message", string}}, direct, write_log_line},
      {"log_tail", {{"maxBytes", uint}}, direct, tail_logs},
      {"crash_take", {}, direct, [](const CommandContext&) { return take_crash_records(); }},
      {"crash_ack", {{"names", string_array}}, direct, acknowledge_crash_records},
      // The developer monitor stays switched off: fixed answers by design.
      {"devmon_append",
       {{"line", string}},
       direct,
       [](const CommandContext&) -> Result<Payload> { return Json(nullptr); }},
      {"devmon_dir",
       {},
       direct,
       [](const CommandContext&) -> Result<Payload> { return fail("devmon.release"); }},
      {"devmon_stats",
       {},
       direct,
       [](const CommandContext&) -> Result<Payload> { return fail("devmon.unavailable"); }},
      not_built("app_memory", {}, blocking, "memory.not_implemented"),
  };
}

}  // namespace vorn
