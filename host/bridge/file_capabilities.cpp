#include "bridge/file_capabilities.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "bridge/token.h"

namespace vorn::bridge {

namespace {

bool same_file(const struct stat& status, std::uint64_t device, std::uint64_t inode) {
  return static_cast<std::uint64_t>(status.st_dev) == device &&
         static_cast<std::uint64_t>(status.st_ino) == inode;
}

}  // namespace

std::string FileCapabilities::add(const std::filesystem::path& path) {
  // lstat, not stat: a link is never registered, whatever it points to.
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::string(kFilesPrefix);
  }
  const std::scoped_lock lock(mutex_);
  auto known = by_path_.find(path);
  if (known != by_path_.end()) {
    const Registered& registered = by_capability_.at(known->second);
    if (!same_file(status, registered.device, registered.inode)) {
      // Another file took the place of the registered one, whose address
      // can never serve again: the newcomer gets an address of its own.
      by_capability_.erase(known->second);
      by_path_.erase(known);
      known = by_path_.end();
    }
  }
  if (known == by_path_.end()) {
    // A fresh 256-bit value; without a random source nothing is registered
    // and the address leads nowhere.
    std::string capability = generate_token().value_or("");
    if (capability.empty()) return std::string(kFilesPrefix);
    by_capability_.emplace(capability, Registered{path, static_cast<std::uint64_t>(status.st_dev),
                                                  static_cast<std::uint64_t>(status.st_ino)});
    known = by_path_.emplace(path, std::move(capability)).first;
  }
  // The file name at the end is for people and media players; only the
  // capability decides what is served.
  return std::string(kFilesPrefix) + known->second + "/" + path.filename().string();
}

std::optional<std::filesystem::path> FileCapabilities::find(std::string_view url_path) const {
  auto registered = lookup(url_path);
  if (!registered) return std::nullopt;
  return std::move(registered->path);
}

std::optional<OpenedFile> FileCapabilities::open(std::string_view url_path) const {
  auto registered = lookup(url_path);
  if (!registered) return std::nullopt;
  // O_NOFOLLOW refuses a link put in the file's place; O_NONBLOCK keeps a
  // FIFO put there from holding the open forever. The device and inode then
  // tell whether what opened is the registered file.
  UniqueFd fd(
      ::open(registered->path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      !same_file(status, registered->device, registered->inode)) {
    return std::nullopt;
  }
  return OpenedFile{std::move(fd), static_cast<std::uint64_t>(status.st_size),
                    std::move(registered->path)};
}

std::optional<FileCapabilities::Registered> FileCapabilities::lookup(
    std::string_view url_path) const {
  if (!url_path.starts_with(kFilesPrefix)) return std::nullopt;
  url_path.remove_prefix(kFilesPrefix.size());
  const std::string_view capability = url_path.substr(0, url_path.find('/'));
  const std::scoped_lock lock(mutex_);
  const auto found = by_capability_.find(capability);
  if (found == by_capability_.end()) return std::nullopt;
  return found->second;
}

}  // namespace vorn::bridge
