/*
 * Sends a file slice over a Beast stream by alternating two steps: write what the body buffer
 * holds, then refill it from the file. Each pending write holds a shared pointer to the sender,
 * which keeps it alive without an owner until the done callback has run. The Content-Length is
 * fixed before the first write, so a file that ends early has to be reported as an error.
 */
#include "bridge/file_sender.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vorn::bridge {

namespace beast = boost::beast;
namespace http = beast::http;

void FileSender::start(beast::tcp_stream& stream, Response response, FileSlice slice, Part part,
                       std::chrono::steady_clock::duration chunk_timeout, Done done) {
  std::make_shared<FileSender>(stream, std::move(response), std::move(slice), part, chunk_timeout,
                               std::move(done))
      ->write();
}

FileSender::FileSender(beast::tcp_stream& stream, Response response, FileSlice slice, Part part,
                       std::chrono::steady_clock::duration chunk_timeout, Done done)
    : stream_(stream),
      response_(std::move(response)),
      serializer_(response_),
      fd_(std::move(slice.fd)),
      offset_(slice.first),
      remaining_(part == Part::head_only ? 0 : slice.length),
      chunk_timeout_(chunk_timeout),
      done_(std::move(done)) {
  // Set from the slice even for head_only, where remaining_ is 0: a HEAD answer announces the
  // length a GET would send.
  response_.content_length(slice.length);
  // No data yet: the first write sends the head alone.
  response_.body().data = nullptr;
  response_.body().size = 0;
  response_.body().more = remaining_ > 0;
}

void FileSender::write() {
  // Renewed for every write, so the limit applies to one chunk and not to the whole file.
  stream_.expires_after(chunk_timeout_);
  http::async_write(stream_, serializer_,
                    beast::bind_front_handler(&FileSender::on_write, shared_from_this()));
}

void FileSender::on_write(beast::error_code ec, std::size_t) {
  // The serializer has sent all it was given and asks for the next chunk.
  if (ec == http::error::need_buffer) ec = {};
  if (!ec && !serializer_.is_done()) ec = read_chunk();
  if (ec || serializer_.is_done()) {
    done_(ec);
    return;
  }
  write();
}

beast::error_code FileSender::read_chunk() {
  chunk_.resize(kFileChunkBytes);
  // A slice of 600 KiB goes out as 256, 256 and 88 KiB if each read is filled; a shorter read just
  // leads to more rounds.
  const std::size_t wanted = std::min<std::uint64_t>(remaining_, chunk_.size());
  ssize_t got = 0;
  do {
    got = ::pread(fd_.get(), chunk_.data(), wanted, static_cast<off_t>(offset_));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return {errno, boost::system::system_category()};
  // Shorter than when it was opened: the announced length cannot be kept.
  if (got == 0) return boost::asio::error::eof;
  offset_ += static_cast<std::uint64_t>(got);
  remaining_ -= static_cast<std::uint64_t>(got);
  response_.body().data = chunk_.data();
  response_.body().size = static_cast<std::size_t>(got);
  response_.body().more = remaining_ > 0;
  return {};
}

}  // namespace vorn::bridge
