/*
 * Finds the model's files below a root folder and checks them cheaply before use. locate_model()
 * goes from the root to the acoustic folder and its files, then to the dictionary and language
 * model, and its error names the path that failed. Only type, size and opening bytes are looked
 * at, so a file damaged further in still passes.
 */
#include "recognition/model_files.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace vorn::recognition {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDebianModel = "/usr/share/pocketsphinx/model/en-us";

struct ExpectedFile {
  std::string_view name;
  // Accepted beginnings of the file; empty: any non-empty file.
  std::array<std::string_view, 2> headers;
};

// The acoustic model's files and the magic each one starts with.
constexpr std::array<ExpectedFile, 7> kAcousticFiles = {{
    {"mdef", {"BMDF", "0.3"}},
    {"means", {"s3\n", ""}},
    {"variances", {"s3\n", ""}},
    {"transition_matrices", {"s3\n", ""}},
    {"feat.params", {"", ""}},
    {"noisedict", {"", ""}},
    {"sendump", {"", ""}},
}};

std::string read_start(const fs::path& path, std::size_t length) {
  std::ifstream in(path, std::ios::binary);
  // The buffer is cut to what was read: a 5-byte file gives 5 characters, an unreadable one an
  // empty string that matches no header.
  std::string start(length, '\0');
  in.read(start.data(), static_cast<std::streamsize>(length));
  start.resize(static_cast<std::size_t>(in.gcount()));
  return start;
}

Result<void> check_file(const fs::path& path, const std::array<std::string_view, 2>& headers) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return fail("recognition.model_missing", path.string());
  // A failed file_size() returns a huge number, not 0, so ec has to be tested as well.
  if (fs::file_size(path, ec) == 0 || ec) return fail("recognition.model_corrupt", path.string());
  if (headers[0].empty()) return {};
  const std::string start = read_start(path, 32);
  for (const std::string_view header : headers) {
    // Every string starts with the empty one, so an unused second slot must be skipped or any
    // content would pass.
    if (!header.empty() && start.starts_with(header)) return {};
  }
  return fail("recognition.model_corrupt", path.string());
}

}  // namespace

fs::path default_model_root() {
  const char* configured = std::getenv("VORN_SPEECH_MODEL");
  // A variable that is set but empty counts as unset.
  return configured != nullptr && *configured != '\0' ? fs::path(configured)
                                                      : fs::path(kDebianModel);
}

Result<ModelFiles> locate_model(const fs::path& root) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return fail("recognition.model_missing", root.string());
  ModelFiles files{root / "en-us", root / "cmudict-en-us.dict", root / "en-us.lm.bin"};
  // Checked before the files inside, so a missing folder is reported by its own name and not as a
  // missing mdef.
  if (!fs::is_directory(files.acoustic_dir, ec)) {
    return fail("recognition.model_missing", files.acoustic_dir.string());
  }
  for (const auto& expected : kAcousticFiles) {
    VORN_TRY(check_file(files.acoustic_dir / expected.name, expected.headers));
  }
  VORN_TRY(check_file(files.dictionary, {"", ""}));
  VORN_TRY(check_file(files.language_model, {"Trie Language Model", "\\data\\"}));
  return files;
}

}  // namespace vorn::recognition
