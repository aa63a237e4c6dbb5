/*
 * Reads and replaces a lecture's text files. Both public entry points check the file name first,
 * then open the lecture directory, and from there address the file only relative to that
 * descriptor. The conditional write reuses read_text_at for its comparison, so it fails on the
 * same oversized or invalid content as a plain read.
 */
#include "store/lecture_text.h"

#include <fcntl.h>

#include "core/atomic_write.h"
#include "core/busy_retry.h"
#include "core/file_lock.h"
#include "core/utf8.h"
#include "core/whole_file.h"
#include "store/error_codes.h"
#include "store/io_error.h"
#include "store/names.h"
#include "store/vault_dir.h"
#include "store/vault_layout.h"

namespace vorn {
using store_error::kBadFile;
using store_error::kBadPath;
using store_error::kConflict;
using store_error::kMoved;
using store_error::kTooLarge;
using store_error::kWriteFailed;
using vault_layout::kMaxTextFileBytes;

namespace {

// A link under a lecture file's name is refused rather than followed.
Error open_error(std::error_code ec) {
  // This is the error an open that refuses links reports when the name is a symbolic link.
  if (ec == std::errc::too_many_symbolic_link_levels) return fail(kBadPath).error();
  return store_io_error(ec);
}

}  // namespace

Result<std::optional<std::string>> read_text_at(int dir, std::string_view name) {
  // No following of a link, and no hanging on a named pipe planted under a
  // lecture file's name.
  auto text = read_whole_file_at(dir, name, kMaxTextFileBytes, LinkPolicy::refuse);
  if (!text) {
    if (text.error().too_large) return fail(kTooLarge);
    return std::unexpected(open_error(text.error().ec));
  }
  std::optional<std::string>& found = *text;
  // A missing file skips the UTF-8 check and is returned as a successful nullopt.
  if (found.has_value() && !is_valid_utf8(*found)) return fail(kWriteFailed, "invalid data");
  return std::move(found);
}

Result<std::optional<std::string>> lecture_read(std::string_view vault, std::string_view dir,
                                                std::string_view file) {
  if (!is_lecture_file_name(file)) return fail(kBadFile);
  const auto lecture = VORN_TRY(open_lecture_dir(vault, dir));
  if (!lecture) return std::nullopt;
  return read_text_at(lecture->fd.get(), file);
}

Result<void> lecture_write(std::string_view vault, std::string_view dir, std::string_view file,
                           std::string_view content, const std::optional<std::string>& expect) {
  if (!is_lecture_file_name(file)) return fail(kBadFile);
  const auto lecture = VORN_TRY(open_lecture_dir(vault, dir));
  // The order decides which error wins: with `expect`, a missing directory is a conflict whatever
  // the content size, while without it oversized content is reported before the missing directory.
  if (expect && !lecture) return fail(kConflict);
  if (content.size() > kMaxTextFileBytes) return fail(kTooLarge);
  if (!lecture) return fail(kMoved);
  const int at = lecture->fd.get();
  // Taken before the comparison and kept in scope until the function returns, so it covers the
  // replacement too. O_NONBLOCK keeps the open from hanging on a named pipe.
  auto lock = retry_while_busy([&] { return lock_file_at(at, file, O_RDONLY | O_NONBLOCK); });
  if (!lock && lock.error() != std::errc::no_such_file_or_directory) {
    return std::unexpected(open_error(lock.error()));
  }
  // Without a file there is nothing to lock: only an unconditional write
  // creates it.
  if (expect) {
    // No lock here means the file does not exist, so even an empty `expect` conflicts.
    if (!lock) return fail(kConflict);
    const auto current = VORN_TRY(read_text_at(at, file));
    // Compared byte for byte: "a\nb" does not match "a\r\nb". A file that vanished after the lock
    // was taken also counts as a conflict.
    if (!current || *current != *expect) return fail(kConflict);
  }
  if (auto written = atomic_write_at(at, file, content); !written) {
    return std::unexpected(store_io_error(written.error()));
  }
  return {};
}

}  // namespace vorn
