// Opening a path below a directory held open, so that a folder swapped for a
// symbolic link after the directory was found cannot lead the open out of it.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <system_error>

#include "core/unique_fd.h"

namespace vorn {

// Opens `relative` below the directory `root` (whose canonical path is
// `root_path`) with open(2) `flags`. The walk goes one component at a time,
// each opened relative to the directory before it without following links;
// a link on the way is read and followed only while it stays below `root`
// (a relative target as seen from where the link is, an absolute one that
// names a place inside `root_path`). Leaving `root` gives EXDEV, more than 40
// links ELOOP. With O_NOFOLLOW in `flags` a link as the last component is not
// followed (ELOOP), as with open(2).
std::expected<UniqueFd, std::error_code> open_beneath(int root,
                                                      const std::filesystem::path& root_path,
                                                      const std::filesystem::path& relative,
                                                      int flags, mode_t mode = 0);

// Where an open descriptor's file is now, as the kernel names it; empty when
// it cannot tell. For messages and the file manager, never for opening.
std::filesystem::path path_of(int fd);

}  // namespace vorn
