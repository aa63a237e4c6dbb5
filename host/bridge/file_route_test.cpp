// The capability file route over a real socket: it serves the file that was
// registered and nothing that later took its place, and streams files of any
// size in bounded memory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "bridge/testing/loopback_server.h"
#include "testing/temp_dir.h"

namespace vorn::bridge {
namespace {

namespace fs = std::filesystem;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// Truncates and rewrites in place, so a file that already exists keeps its inode. Tests that need
// a different file at the same path go through remove or rename instead.
void write_file(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The process's resident memory, as the kernel counts it.
std::uint64_t resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The line reads like "VmRSS:   12345 kB": cutting off the 6 characters of the label leaves
    // blanks, which stoull skips, then the digits, and it stops at the unit.
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6));
  }
  return 0;
}

// What a test can check about an answer too large to keep. It stays all zero when not even the
// head could be read, so a status of 0 means that no answer came.
struct StreamedAnswer {
  unsigned status = 0;
  std::uint64_t content_length = 0;
  std::uint64_t body_bytes = 0;
  std::string tail;  // the last bytes of the body
  std::uint64_t peak_resident_kib = 0;
};

// GET or HEAD of `target`, the body read a MiB at a time and only counted,
// with the resident memory sampled as it arrives.
StreamedAnswer stream_get(std::uint16_t port, const std::string& target,
                          http::verb method = http::verb::get,
                          std::optional<std::string> range = std::nullopt) {
  constexpr std::size_t kTailBytes = 16;
  net::io_context io;
  beast::tcp_stream stream(io);
  stream.connect({net::ip::make_address_v4("127.0.0.1"), port});
  http::request<http::empty_body> request(method, target, 11);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  if (range) request.set(http::field::range, *range);
  http::write(stream, request);

  StreamedAnswer out;
  beast::flat_buffer buffer;
  http::response_parser<http::buffer_body> parser;
  // Beast's default body limit for responses is a few MiB, which the large file would exceed.
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  // An answer to HEAD announces a Content-Length but sends no body; without the skip the parser
  // would wait for bytes that never come.
  parser.skip(method == http::verb::head);
  beast::error_code ec;
  http::read_header(stream, buffer, parser, ec);
  if (ec) return out;
  out.status = parser.get().result_int();
  out.content_length = parser.content_length().value_or(0);
  std::vector<char> chunk(std::size_t{1} << 20);
  while (!parser.is_done()) {
    parser.get().body().data = chunk.data();
    parser.get().body().size = chunk.size();
    http::read(stream, buffer, parser, ec);
    // need_buffer only says that the chunk is full and the body goes on; any other error ends the
    // read with what has been counted so far.
    if (ec && ec != http::error::need_buffer) return out;
    // The parser leaves in body().size the room it did not use, so the bytes received are the
    // difference: 1048576 offered with 1048000 left over means 576 arrived.
    const std::size_t got = chunk.size() - parser.get().body().size;
    out.body_bytes += got;
    out.tail.append(chunk.data(), got);
    // Trimmed after every chunk to the last 16 bytes, so the tail never holds more than one chunk
    // and those 16, and the end of the body survives even when the last chunk is tiny.
    out.tail.erase(0, out.tail.size() > kTailBytes ? out.tail.size() - kTailBytes : 0);
    out.peak_resident_kib = std::max(out.peak_resident_kib, resident_kib());
  }
  return out;
}

// Members are destroyed in reverse order, so the server goes before the folder whose files it
// serves.
class FileRouteTest : public ::testing::Test {
 protected:
  fs::path path(const std::string& name) const { return temp_.path() / name; }

  vorn::testing::TempDir temp_;
  testing::LoopbackServer server_;
};

// Each case registers a fresh file, changes what is at its path, then asks for the address issued
// before the change, once whole and once by range.
TEST_F(FileRouteTest, OnlyTheRegisteredFileIsServedNeverWhatTookItsPlace) {
  const std::string secret = "the user's private key";
  write_file(path("secret.txt"), secret);
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> change;
    unsigned status;
    std::string body;
  };
  // Growing keeps the inode, so the address stays good and the new bytes are served. In the other
  // changes the path no longer holds the registered file, and the answer must be the same 404
  // whatever is there now.
  const Case cases[] = {
      {"unchanged", [](const fs::path&) {}, 200, "OggS-audio"},
      {"grown in place, as while recording",
       [](const fs::path& audio) { std::ofstream(audio, std::ios::app) << "-more"; }, 200,
       "OggS-audio-more"},
      {"replaced by a link to another file",
       [&](const fs::path& audio) {
         fs::remove(audio);
         fs::create_symlink(path("secret.txt"), audio);
       },
       404, "not found"},
      {"replaced by another regular file",
       [&](const fs::path& audio) {
         // The copy is made under another name and renamed over the audio file, so the path holds
         // a regular file at every moment and only its identity tells the two apart.
         fs::copy_file(path("secret.txt"), path("swap.tmp"));
         fs::rename(path("swap.tmp"), audio);
       },
       404, "not found"},
      {"replaced by a FIFO, which must not hold the open",
       [](const fs::path& audio) {
         // Opening a FIFO for reading normally blocks until a writer appears, and none ever does
         // here, so a plain open would hang the request instead of failing it.
         fs::remove(audio);
         ASSERT_EQ(::mkfifo(audio.c_str(), 0600), 0);
       },
       404, "not found"},
      {"removed", [](const fs::path& audio) { fs::remove(audio); }, 404, "not found"},
  };
  const auto client = server_.client();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new name for each case keeps one case's leftovers, such as the link or the FIFO, out of
    // the next one's way.
    const fs::path audio = path("part-" + std::to_string(n++) + ".opus");
    write_file(audio, "OggS-audio");
    const std::string address = server_.files().add(audio);
    c.change(audio);
    const auto answer = client.send({.method = "GET", .target = address});
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
    const auto ranged =
        client.send({.method = "GET", .target = address, .headers = {{"range", "bytes=0-3"}}});
    // A range request must pass the same identity check: it gets 206 only where the whole file got
    // 200, and otherwise the same 404.
    EXPECT_EQ(ranged.status, c.status == 200 ? 206u : c.status);
  }
}

TEST_F(FileRouteTest, ALinkIsNeverRegisteredAndAReplacedFileGetsANewAddress) {
  write_file(path("secret.txt"), "secret");
  fs::create_symlink(path("secret.txt"), path("link.opus"));
  EXPECT_EQ(server_.files().add(path("link.opus")), "/files/");
  EXPECT_EQ(server_.files().add(path("missing.opus")), "/files/");

  const fs::path audio = path("part.opus");
  write_file(audio, "first");
  const std::string first = server_.files().add(audio);
  // Adding an unchanged file again must not issue a second address, or the one the page already
  // holds would differ from the listed one.
  EXPECT_EQ(server_.files().add(audio), first);
  write_file(path("next.tmp"), "second");
  fs::rename(path("next.tmp"), audio);
  const std::string second = server_.files().add(audio);
  EXPECT_NE(second, first);
  const auto client = server_.client();
  EXPECT_EQ(client.send({.method = "GET", .target = first}).status, 404u);
  EXPECT_EQ(client.send({.method = "GET", .target = second}).body, "second");
}

TEST_F(FileRouteTest, ALargeFileIsStreamedInBoundedMemoryWholeByRangeAndByHead) {
  // 384 MiB against an allowed growth of 64 MiB: a server that held the whole file in memory would
  // exceed the allowance six times over.
  constexpr std::uint64_t kFileBytes = std::uint64_t{384} << 20;
  constexpr std::uint64_t kAllowedGrowthKib = 64 * 1024;
  const fs::path audio = path("long.wav");
  {
    // Sparse: it takes no disk, yet every byte of it is read and sent.
    std::ofstream out(audio, std::ios::binary);
    out << "RIFF";
    // Seeking to 4 bytes before the end makes the 4 bytes of "END!" finish the file at exactly
    // kFileBytes.
    out.seekp(static_cast<std::streamoff>(kFileBytes - 4));
    out << "END!";
  }
  const std::string address = server_.files().add(audio);
  const std::uint64_t before = resident_kib();

  const auto whole = stream_get(server_.port(), address);
  EXPECT_EQ(whole.status, 200u);
  EXPECT_EQ(whole.content_length, kFileBytes);
  EXPECT_EQ(whole.body_bytes, kFileBytes);
  EXPECT_TRUE(whole.tail.ends_with("END!"));
  // The values are unsigned, so the peak is raised to at least the starting figure; had memory
  // shrunk meanwhile, the subtraction would wrap to a huge number.
  EXPECT_LT(std::max(whole.peak_resident_kib, before) - before, kAllowedGrowthKib)
      << "resident memory grew from " << before << " KiB to " << whole.peak_resident_kib;

  const auto end = stream_get(server_.port(), address, http::verb::get, "bytes=-8");
  EXPECT_EQ(end.status, 206u);
  EXPECT_EQ(end.body_bytes, 8u);
  // The last 8 bytes are 4 from the hole, which read as zeros, and the 4 written at the end.
  EXPECT_EQ(end.tail, std::string(4, '\0') + "END!");
  const auto open_ended = stream_get(server_.port(), address, http::verb::get, "bytes=4-");
  EXPECT_EQ(open_ended.status, 206u);
  EXPECT_EQ(open_ended.body_bytes, std::uint64_t{4} << 20) << "a range is cut to 4 MiB";

  const auto head = stream_get(server_.port(), address, http::verb::head);
  EXPECT_EQ(head.status, 200u);
  EXPECT_EQ(head.content_length, kFileBytes);
  EXPECT_EQ(head.body_bytes, 0u);
}

}  // namespace
}  // namespace vorn::bridge
