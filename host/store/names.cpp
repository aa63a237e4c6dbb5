/*
 * Judges proposed names on their bytes and answers with plain booleans, keeping no state between
 * calls. The lecture and folder checks share one helper, which tests length and the leading dot
 * before handing over to the common rule. That rule checks the encoding first, then forbidden
 * characters, then device names, and the order matters because the character scan relies on valid
 * UTF-8. The lecture file check stands apart: it looks for an exact match in a fixed list.
 */
#include "store/names.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/utf8.h"
#include "store/vault_layout.h"

namespace vorn {
namespace {

constexpr std::string_view kForbiddenCharacters = "<>:\"/\\|?*";

constexpr std::array<std::string_view, 6> kPlainDeviceNames = {
    "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$",
};

// The superscripts Windows also treats as port digits.
constexpr std::array<std::string_view, 3> kSuperscriptDigits = {"¹", "²", "³"};

// Judged on bytes of text already known to be valid UTF-8: there, U+0080 to
// U+009F are exactly the pairs 0xC2 0x80 to 0xC2 0x9F.
bool has_forbidden_character(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (kForbiddenCharacters.find(name[i]) != std::string_view::npos) return true;
    // In valid UTF-8 the byte after 0xC2 is at least 0x80, so only the upper end needs a test:
    // U+009F is caught, U+00A0 (0xC2 0xA0) passes.
    if (byte == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

std::string ascii_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool is_port_suffix(std::string_view suffix) {
  if (suffix.size() == 1) return suffix[0] >= '0' && suffix[0] <= '9';
  // A superscript takes two bytes in UTF-8, so the suffix is compared whole.
  return std::ranges::find(kSuperscriptDigits, suffix) != kSuperscriptDigits.end();
}

bool has_valid_shape(std::string_view name, std::size_t max_bytes) {
  return name.size() <= max_bytes && !name.starts_with('.') && is_valid_common_name(name);
}

}  // namespace

bool is_device_name(std::string_view name) {
  // Without a dot, find gives npos and substr keeps the entire name. "nul .md" gives "nul ", which
  // the loop trims to "nul".
  std::string_view stem = name.substr(0, name.find('.'));
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  const std::string upper = ascii_upper(stem);
  if (std::ranges::find(kPlainDeviceNames, upper) != kPlainDeviceNames.end()) return true;
  const std::string_view view = upper;
  if (!view.starts_with("COM") && !view.starts_with("LPT")) return false;
  // "COM10" leaves "10" and "LPT" leaves nothing; neither is a port suffix, so both names are
  // allowed.
  return is_port_suffix(view.substr(3));
}

bool is_valid_common_name(std::string_view name) {
  if (name.empty()) return false;
  if (!is_valid_utf8(name) || has_forbidden_character(name)) return false;
  return !is_device_name(name);
}

bool is_valid_lecture_name(std::string_view name) {
  return has_valid_shape(name, vault_layout::kMaxLectureNameBytes);
}

bool is_valid_folder_name(std::string_view name) {
  return name != vault_layout::kRecentView &&
         has_valid_shape(name, vault_layout::kMaxFolderNameBytes);
}

bool is_lecture_file_name(std::string_view name) {
  return std::ranges::find(vault_layout::kLectureFiles, name) != vault_layout::kLectureFiles.end();
}

}  // namespace vorn
