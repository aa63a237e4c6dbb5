// Local files the page may load (lecture audio for playback): each one the
// host lists is registered under an unguessable address, and only registered
// files are ever served. The set only grows during a run.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::bridge {

inline constexpr std::string_view kFilesPrefix = "/files/";

class FileCapabilities {
 public:
  // The page-relative address of `path` ("/files/<capability>/<file name>");
  // the same address every time for the same path.
  std::string add(const std::filesystem::path& path);
  // The registered file behind an address, or nullopt.
  std::optional<std::filesystem::path> find(std::string_view url_path) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::filesystem::path, std::string> by_path_;
  std::map<std::string, std::filesystem::path, std::less<>> by_capability_;
};

}  // namespace vorn::bridge
