// Local files the page may load (lecture audio for playback): each one the
// host lists is registered under an unguessable address, and only registered
// files are ever served.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/unique_fd.h"

namespace vorn::bridge {

inline constexpr std::string_view kFilesPrefix = "/files/";

struct OpenedFile {
  UniqueFd fd;
  std::uint64_t size = 0;
  std::filesystem::path path;
};

class FileCapabilities {
 public:
  // The page-relative address of the regular file now at `path`
  // ("/files/<capability>/<file name>"): the same address while the same file
  // is there, a new one once another file took its place. A path that is no
  // regular file (a link, a folder, nothing) gets "/files/", which serves
  // nothing.
  std::string add(const std::filesystem::path& path);
  // The registered path behind an address, or nullopt.
  std::optional<std::filesystem::path> find(std::string_view url_path) const;
  // The file behind an address, opened for reading, as long as its path
  // still holds the very file that was registered: never through a link,
  // never whatever took its place. nullopt otherwise.
  std::optional<OpenedFile> open(std::string_view url_path) const;

 private:
  // The path, and the device and inode of the regular file that was there
  // when its address was issued.
  struct Registered {
    std::filesystem::path path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };

  std::optional<Registered> lookup(std::string_view url_path) const;

  mutable std::mutex mutex_;
  std::map<std::filesystem::path, std::string> by_path_;
  std::map<std::string, Registered, std::less<>> by_capability_;
};

}  // namespace vorn::bridge
