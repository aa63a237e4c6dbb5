#include "app/arg_shapes.h"
#include "app/command_parts.h"
#include "store/lecture_audio_files.h"
#include "store/lecture_generated.h"
#include "store/lecture_list.h"
#include "store/lecture_move.h"
#include "store/lecture_open.h"
#include "store/lecture_reveal.h"
#include "store/lecture_text.h"

namespace vorn {

using enum ArgType;
using enum RunMode;

namespace {

Result<Payload> open_lecture(const CommandContext& c) {
  return Json(VORN_TRY(lecture_open(c.string("vault"), c.string("folder"))));
}

Result<Payload> list_lectures(const CommandContext& c) {
  Json out = Json::array();
  for (const LectureSummary& summary : VORN_TRY(lecture_list(c.string("vault")))) {
    out.push_back(summary_json(summary));
  }
  return out;
}

Result<Payload> read_text(const CommandContext& c) {
  const auto text = VORN_TRY(lecture_read(c.string("vault"), c.string("dir"), c.string("file")));
  return text ? Json(*text) : Json(nullptr);
}

// `expect` is null for an unconditional write, else {"content": string}.
Result<Payload> write_text(const CommandContext& c) {
  const Json& expect = c.json("expect");
  std::optional<std::string> expected;
  if (expect.is_object()) expected = expect.at("content").get<std::string>();
  VORN_TRY(lecture_write(c.string("vault"), c.string("dir"), c.string("file"), c.string("content"),
                         expected));
  return Json(nullptr);
}

Result<Payload> write_generated(const CommandContext& c) {
  return Json(VORN_TRY(lecture_write_generated(c.string("vault"), c.string("dir"), c.string("file"),
                                               c.string("content"))));
}

Result<Payload> append_line(const CommandContext& c) {
  VORN_TRY(lecture_append(c.string("vault"), c.string("dir"), c.string("file"), c.string("line")));
  return Json(nullptr);
}

Result<Payload> move_lecture(const CommandContext& c) {
  return Json(
      VORN_TRY(lecture_move(c.string("vault"), c.string("dir"), c.optional_string("folder"))));
}

Result<Payload> reveal(const CommandContext& c) {
  const auto file = c.optional_string("file");
  VORN_TRY(lecture_reveal(c.string("vault"), c.string("dir"),
                          file ? std::optional<std::string_view>(*file) : std::nullopt));
  return Json(nullptr);
}

// Each part is registered with the file server so that the page can load it
// by its capability address.
Result<Payload> list_audio(const CommandContext& c, bridge::FileCapabilities& files) {
  Json out = Json::array();
  for (const AudioPart& part : VORN_TRY(lecture_audio_files(c.string("vault"), c.string("dir")))) {
    out.push_back({{"path", part.path.string()},
                   {"durationMs", part.duration_ms},
                   {"url", files.add(part.path)}});
  }
  return out;
}

}  // namespace

std::vector<CommandSpec> lecture_commands(const Services& services) {
  constexpr std::string_view kCode = "lecture.not_implemented";
  auto audio = [&files = services.files](const CommandContext& c) { return list_audio(c, files); };
  return {
      {"lecture_open", {kVault, {"folder", string}}, blocking, open_lecture},
      {"lecture_list", {kVault}, blocking, list_lectures},
      {"lecture_read", {kVault, kDir, kFile}, blocking, read_text},
      {"lecture_write",
       {kVault, kDir, kFile, {"content", string}, {"expect", expectation}},
       blocking,
       write_text},
      {"lecture_write_generated",
       {kVault, kDir, kFile, {"content", string}},
       blocking,
       write_generated},
      {"lecture_append", {kVault, kDir, kFile, {"line", string}}, blocking, append_line},
      {"lecture_move", {kVault, kDir, {"folder", optional_string}}, blocking, move_lecture},
      {"lecture_reveal", {kVault, kDir, {"file", optional_string}}, blocking, reveal},
      {"lecture_audio_files", {kVault, kDir}, blocking, audio},
      not_built("lecture_trash", {kVault, kDir}, blocking, kCode),
      not_built("lecture_restore", {kVault, {"id", string}}, blocking, kCode),
      not_built("lecture_discard", {kVault, kDir}, blocking, kCode),
      not_built("lecture_purge_trash", {kVault, {"keep", string_array}}, blocking, kCode),
      not_built("lecture_recover", {kVault, {"exclude", string_array}}, blocking, kCode),
      not_built("lecture_prune_audio", {kVault, {"days", uint}, {"exclude", string_array}},
                blocking, kCode),
  };
}

}  // namespace vorn
