#include "bridge/file_capabilities.h"

#include "bridge/token.h"

namespace vorn::bridge {

std::string FileCapabilities::add(const std::filesystem::path& path) {
  const std::scoped_lock lock(mutex_);
  auto known = by_path_.find(path);
  if (known == by_path_.end()) {
    // A fresh 256-bit value; without a random source nothing is registered
    // and the address leads nowhere.
    std::string capability = generate_token().value_or("");
    if (capability.empty()) return std::string(kFilesPrefix);
    by_capability_.emplace(capability, path);
    known = by_path_.emplace(path, std::move(capability)).first;
  }
  // The file name at the end is for people and media players; only the
  // capability decides what is served.
  return std::string(kFilesPrefix) + known->second + "/" + path.filename().string();
}

std::optional<std::filesystem::path> FileCapabilities::find(std::string_view url_path) const {
  if (!url_path.starts_with(kFilesPrefix)) return std::nullopt;
  url_path.remove_prefix(kFilesPrefix.size());
  const std::string_view capability = url_path.substr(0, url_path.find('/'));
  const std::scoped_lock lock(mutex_);
  const auto found = by_capability_.find(capability);
  if (found == by_capability_.end()) return std::nullopt;
  return found->second;
}

}  // namespace vorn::bridge
