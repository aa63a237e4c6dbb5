// A loopback HTTP/1.1 server for the model-list tests. It answers one request
// per connection, chosen by the path:
//   /status/<code>/models   that status, body "status <code>"
//   /size/<bytes>/models    200 with that many bytes of "m"
//   /redirect/<n>/models    302 to /redirect/<n-1>/models; at 0, 200 "arrived"
//   /home/models            302 to /echo/models on the same origin
//   /away/models            302 to /echo/models at http://localhost:<port>, another origin
//   /echo/models            200 with the request's header lines as received
//   /bytes/models           200 with a body that is not valid UTF-8
//   /silent/models          reads the request and never answers
//   /drop/models            closes the connection without answering
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vorn::testing {

// The body /bytes/models sends.
inline constexpr std::string_view kInvalidUtf8Body = "ok \xFF \xC3 \xE2\x82 end";

class HttpServer {
 public:
  HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  ~HttpServer();

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path) const;

 private:
  void accept_loop();
  void serve(int connection) const;

  int listener_ = -1;
  int wake_ = -1;  // an eventfd that becomes readable when the server stops
  std::uint16_t port_ = 0;
  std::thread acceptor_;
  std::mutex workers_mutex_;
  std::vector<std::thread> workers_;
};

}  // namespace vorn::testing
