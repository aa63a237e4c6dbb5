/*
 * Bridges the lecture commands to the store: each body reads its arguments from the context, calls
 * the store function of the same name and turns the result into JSON. VORN_TRY ends a body with
 * the store's error, so the code after it sees successes alone. Commands with nothing to report
 * answer null.
 */
#include "app/command_bodies.h"
#include "store/lecture_discard.h"
#include "store/lecture_generated.h"
#include "store/lecture_list.h"
#include "store/lecture_move.h"
#include "store/lecture_open.h"
#include "store/lecture_recover.h"
#include "store/lecture_reveal.h"
#include "store/lecture_text.h"

namespace vorn::commands {

Result<Payload> lecture_open(const CommandContext& c) {
  // The vorn:: prefix is needed here and in the bodies below: without it the name would find this
  // function, not the store's.
  return Json(VORN_TRY(vorn::lecture_open(c.string("vault"), c.string("folder"))));
}

Result<Payload> lecture_list(const CommandContext& c) {
  Json out = Json::array();
  for (const LectureSummary& summary : VORN_TRY(vorn::lecture_list(c.string("vault")))) {
    out.push_back(summary_json(summary));
  }
  return out;
}

Result<Payload> lecture_read(const CommandContext& c) {
  const auto text =
      VORN_TRY(vorn::lecture_read(c.string("vault"), c.string("dir"), c.string("file")));
  // Null says that the store had no text to give, which the caller can tell from an empty text.
  return text ? Json(*text) : Json(nullptr);
}

// `expect` is null for an unconditional write, else {"content": string}.
Result<Payload> lecture_write(const CommandContext& c) {
  const Json& expect = c.json("expect");
  std::optional<std::string> expected;
  // Relies on the argument's shape being checked beforehand, since at() throws when "content" is
  // missing and get() when it is not a string.
  if (expect.is_object()) expected = expect.at("content").get<std::string>();
  VORN_TRY(vorn::lecture_write(c.string("vault"), c.string("dir"), c.string("file"),
                               c.string("content"), expected));
  return Json(nullptr);
}

Result<Payload> lecture_write_generated(const CommandContext& c) {
  return Json(VORN_TRY(vorn::lecture_write_generated(c.string("vault"), c.string("dir"),
                                                     c.string("file"), c.string("content"))));
}

Result<Payload> lecture_append(const CommandContext& c) {
  VORN_TRY(
      vorn::lecture_append(c.string("vault"), c.string("dir"), c.string("file"), c.string("line")));
  return Json(nullptr);
}

Result<Payload> lecture_move(const CommandContext& c) {
  return Json(VORN_TRY(
      vorn::lecture_move(c.string("vault"), c.string("dir"), c.optional_string("folder"))));
}

Result<Payload> lecture_reveal(const CommandContext& c) {
  // Needs a name of its own because the view passed below points into this string.
  const auto file = c.optional_string("file");
  VORN_TRY(vorn::lecture_reveal(c.string("vault"), c.string("dir"),
                                file ? std::optional<std::string_view>(*file) : std::nullopt));
  return Json(nullptr);
}

Result<Payload> lecture_discard(const CommandContext& c) {
  return Json(VORN_TRY(vorn::lecture_discard(c.string("vault"), c.string("dir"))));
}

Result<Payload> lecture_recover(const CommandContext& c) {
  // The conversion throws unless the argument is an array of strings.
  const auto exclude = c.json("exclude").get<std::vector<std::string>>();
  Json out = Json::array();
  for (const RecoveredLecture& lecture :
       VORN_TRY(vorn::lecture_recover(c.string("vault"), exclude))) {
    // A lecture without a folder answers null there, not an empty string.
    out.push_back({{"dir", lecture.dir},
                   {"folder", lecture.folder ? Json(*lecture.folder) : Json(nullptr)},
                   {"startedAt", lecture.started_at},
                   {"endedAt", lecture.ended_at},
                   {"sentences", lecture.sentences},
                   {"audioOnly", lecture.audio_only}});
  }
  return out;
}

}  // namespace vorn::commands
