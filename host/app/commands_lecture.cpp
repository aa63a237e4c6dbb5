#include "app/arg_shapes.h"
#include "app/command_parts.h"

namespace vorn {

using enum ArgType;
using enum RunMode;

std::vector<CommandSpec> lecture_commands() {
  constexpr std::string_view kCode = "lecture.not_implemented";
  return {
      not_built("lecture_open", {kVault, {"folder", string}}, blocking, kCode),
      not_built("lecture_list", {kVault}, blocking, kCode),
      not_built("lecture_read", {kVault, kDir, kFile}, blocking, kCode),
      not_built("lecture_write",
                {kVault, kDir, kFile, {"content", string}, {"expect", expectation}}, blocking,
                kCode),
      not_built("lecture_write_generated", {kVault, kDir, kFile, {"content", string}}, blocking,
                kCode),
      not_built("lecture_append", {kVault, kDir, kFile, {"line", string}}, blocking, kCode),
      not_built("lecture_move", {kVault, kDir, {"folder", optional_string}}, blocking, kCode),
      not_built("lecture_reveal", {kVault, kDir, {"file", optional_string}}, blocking, kCode),
      not_built("lecture_audio_files", {kVault, kDir}, blocking, kCode),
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
