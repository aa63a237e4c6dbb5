// An exclusive lock on the file that is at a name of a directory when the
// lock is taken. Writers replace a file by renaming a new one over its name,
// so a lock won on the old file would guard nothing: after locking, the name
// is looked at again, and the lock is taken anew on whatever file is there.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string_view>
#include <system_error>

#include "core/unique_fd.h"

namespace vorn {

// Opens `name` in `dir` with `flags` (never following a link) and locks it
// with flock. Our own holders keep the lock for moments, so a short wait
// covers them; a lock held longer belongs to another program and gives
// EAGAIN, which counts as busy. A file system without locks goes on
// unlocked. Closing the descriptor releases the lock.
std::expected<UniqueFd, std::error_code> lock_file_at(int dir, std::string_view name, int flags,
                                                      mode_t mode = 0644);

}  // namespace vorn
