// Streams a slice of an open file as one HTTP answer, a bounded chunk at a
// time, so that serving a file takes the same memory whatever its size.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "bridge/file_response.h"

namespace vorn::bridge {

inline constexpr std::size_t kFileChunkBytes = std::size_t{256} * 1024;

class FileSender : public std::enable_shared_from_this<FileSender> {
 public:
  using Response = boost::beast::http::response<boost::beast::http::buffer_body>;
  // An error means the answer did not go out whole (the peer left, the file
  // shrank or could not be read), so the connection cannot be reused.
  using Done = std::function<void(boost::beast::error_code)>;

  enum class Part { head_and_body, head_only };

  // `response` carries the status and headers; the Content-Length is set
  // here. `stream` must outlive the sending, which `done` ends. Each chunk
  // has `chunk_timeout` to leave.
  static void start(boost::beast::tcp_stream& stream, Response response, FileSlice slice, Part part,
                    std::chrono::steady_clock::duration chunk_timeout, Done done);

  FileSender(boost::beast::tcp_stream& stream, Response response, FileSlice slice, Part part,
             std::chrono::steady_clock::duration chunk_timeout, Done done);

 private:
  void write();
  void on_write(boost::beast::error_code ec, std::size_t bytes);
  boost::beast::error_code read_chunk();

  boost::beast::tcp_stream& stream_;
  Response response_;
  boost::beast::http::response_serializer<boost::beast::http::buffer_body> serializer_;
  UniqueFd fd_;
  std::uint64_t offset_;
  std::uint64_t remaining_;
  std::chrono::steady_clock::duration chunk_timeout_;
  Done done_;
  std::vector<char> chunk_;
};

}  // namespace vorn::bridge
