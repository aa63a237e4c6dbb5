// A prepared vault in a temporary folder, with helpers to plant and read
// files directly, for the lecture file operation tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "testing/temp_dir.h"

namespace vorn::testing {

class TestVault {
 public:
  TestVault() {
    std::filesystem::create_directories(root() / ".vorn" / "recordings");
    std::filesystem::create_directories(root() / "未分类");
  }

  const std::filesystem::path& root() const { return temp_.path(); }
  std::string vault() const { return root().string(); }

  // Creates the lecture directory `dir` (relative, "/"-separated).
  std::filesystem::path lecture(std::string_view dir) const {
    const auto path = root() / std::filesystem::path(dir);
    std::filesystem::create_directories(path);
    return path;
  }

  void put(std::string_view relative, std::string_view bytes) const {
    const auto path = root() / std::filesystem::path(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::optional<std::string> get(std::string_view relative) const {
    std::ifstream in(root() / std::filesystem::path(relative), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  TempDir temp_;
};

// The names in a directory that are temporary files of the atomic write.
inline int temporary_files_in(const std::filesystem::path& directory) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().filename().string().find(".tmp-") != std::string::npos) ++count;
  }
  return count;
}

}  // namespace vorn::testing
