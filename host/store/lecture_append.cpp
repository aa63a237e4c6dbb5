#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/busy_retry.h"
#include "core/fd_io.h"
#include "core/file_lock.h"
#include "store/error_codes.h"
#include "store/io_error.h"
#include "store/lecture_text.h"
#include "store/names.h"
#include "store/vault_dir.h"
#include "store/vault_layout.h"

namespace vorn {

namespace {

// A file whose last line was left without its line feed (an editor, or an
// older writer) must not have the new line glued onto it.
bool ends_without_line_feed(int fd, const struct stat& info) {
  if (info.st_size <= 0) return false;
  char last = '\n';
  return ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n';
}

std::string_view without_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

}  // namespace

Result<void> lecture_append(std::string_view vault, std::string_view dir, std::string_view file,
                            std::string_view line) {
  if (line.size() > vault_layout::kMaxTextFileBytes) return fail(store_error::kTooLarge);
  if (!is_lecture_file_name(file)) return fail(store_error::kBadFile);
  const VaultDir lecture = VORN_TRY(open_existing_lecture_dir(vault, dir));
  // The lock spans the look at the last byte and the write: without it, a
  // look that lands while another append is half copied sees a line without
  // its feed and puts an empty line into the file.
  auto fd = retry_while_busy([&] {
    return lock_file_at(lecture.fd.get(), file, O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK);
  });
  if (!fd) {
    if (fd.error() == std::errc::too_many_symbolic_link_levels) return fail(store_error::kBadPath);
    return std::unexpected(store_io_error(fd.error()));
  }
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return std::unexpected(store_io_error(errno_code()));
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(store_io_error(std::make_error_code(std::errc::invalid_argument)));
  }
  std::string record = ends_without_line_feed(fd->get(), info) ? "\n" : "";
  record += without_line_end(line);
  record += '\n';
  // One write call carries the whole record, so concurrent appenders never
  // interleave inside a line; only a short write (a full disk, a signal)
  // goes on with the rest rather than leave half a line behind.
  std::error_code ec = write_all(fd->get(), record);
  // A write cut short for good (a full disk, a size limit) takes back what it
  // wrote, so the file never ends in half a line; the lock keeps other
  // appenders out meanwhile.
  if (ec) (void)::ftruncate(fd->get(), info.st_size);
  const std::error_code closed = fd->close();
  if (!ec) ec = closed;
  if (ec) return std::unexpected(store_io_error(ec));
  return {};
}

}  // namespace vorn
