/*
 * Lists a held-open directory through a second descriptor, so the caller's own descriptor keeps
 * its read position.
 */
#include "store/dir_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string_view>

namespace vorn {

std::optional<std::vector<std::string>> entry_names_at(int dir, std::size_t max_entries) {
  // fdopendir takes the descriptor over; a fresh one leaves the caller's open.
  const int own = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return std::nullopt;
  const std::unique_ptr<DIR, decltype(&::closedir)> stream(::fdopendir(own), &::closedir);
  // The stream owns the descriptor only once fdopendir succeeds, so a failure must close it by
  // hand.
  if (!stream) {
    ::close(own);
    return std::nullopt;
  }
  std::vector<std::string> names;
  // Only kept names count towards the limit; "." and ".." do not use it up.
  while (names.size() < max_entries) {
    const dirent* entry = ::readdir(stream.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

}  // namespace vorn
