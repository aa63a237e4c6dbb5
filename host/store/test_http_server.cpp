/*
 * Answers HTTP requests on a loopback port with responses chosen by path, for exercising a client.
 * One thread accepts connections and starts a worker for each; a worker reads a single request
 * head, answers and closes. Each wait also watches the wake_ descriptor, which the destructor
 * signals to end all threads before the descriptors are closed.
 */
#include "store/test_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace vorn::testing {

namespace {

struct Request {
  std::string path;
  std::string header_lines;  // between the request line and the blank line
};

// Waits until `fd` is ready for `events`; false when the server stops first.
bool wait_ready(int fd, short events, int wake) {
  // Polls the socket and the stop signal together without a timeout, and repeats the call if a
  // signal interrupts it.
  std::array<pollfd, 2> fds{{{.fd = fd, .events = events}, {.fd = wake, .events = POLLIN}}};
  while (::poll(fds.data(), fds.size(), -1) < 0) {
  }
  // Only the stop signal is tested, so it wins when both are ready. An error or hang-up on `fd`
  // counts as ready and shows in the recv or send that follows.
  return fds[1].revents == 0;
}

// Reads up to the blank line and ignores any body. False means the client closed, the read failed
// or the server is stopping; the request is then left unfilled.
bool read_request(int fd, int wake, Request& request) {
  std::string data;
  std::array<char, 4096> chunk{};
  while (!data.contains("\r\n\r\n")) {
    if (!wait_ready(fd, POLLIN, wake)) return false;
    const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (got <= 0) return false;
    data.append(chunk.data(), static_cast<std::size_t>(got));
  }
  const std::size_t line_end = data.find("\r\n");
  const std::size_t path_start = data.find(' ') + 1;
  request.path = data.substr(path_start, data.find(' ', path_start) - path_start);
  // The length runs through the last header's line break: for "GET /a HTTP/1.1", then "Host: b",
  // it is 24 - 15 = 9, giving "Host: b" with its CRLF. Without headers it is 0.
  request.header_lines = data.substr(line_end + 2, data.find("\r\n\r\n") - line_end);
  return true;
}

void send_all(int fd, int wake, std::string_view data) {
  while (!data.empty() && wait_ready(fd, POLLOUT, wake)) {
    // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that has
    // gone away into an error instead of a SIGPIPE that would end the test process.
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// Each line in `extra` must end in CRLF, because the blank line that closes the head is added
// right after it.
void respond(int fd, int wake, int status, std::string_view body, std::string_view extra = {}) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " Test\r\n";
  head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  head += "Connection: close\r\n";
  head += extra;
  head += "\r\n";
  send_all(fd, wake, head);
  send_all(fd, wake, body);
}

// The number in "/<route>/<number>/models", or -1.
long long route_number(std::string_view path, std::string_view route) {
  const std::string prefix = "/" + std::string(route) + "/";
  if (!path.starts_with(prefix) || !path.ends_with("/models")) return -1;
  // The 7 is the length of "/models". For "/status/404/models" the prefix takes 8 of 18
  // characters, leaving 3 for "404".
  const std::string_view digits = path.substr(prefix.size(), path.size() - prefix.size() - 7);
  return digits.empty() ? -1 : std::stoll(std::string(digits));
}

}  // namespace

HttpServer::HttpServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  wake_ = ::eventfd(0, EFD_CLOEXEC);
  // Port 0 lets the system pick a free port, so parallel tests do not collide; getsockname then
  // writes the chosen one back into `address`.
  sockaddr_in address{.sin_family = AF_INET, .sin_port = 0};
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  if (listener_ < 0 || wake_ < 0 || ::bind(listener_, generic, length) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, generic, &length) != 0) {
    throw std::runtime_error("test server: cannot listen on loopback");
  }
  port_ = ntohs(address.sin_port);
  // Started last, since the thread uses both descriptors and its workers read port_ without a
  // lock.
  acceptor_ = std::thread([this] { accept_loop(); });
}

HttpServer::~HttpServer() {
  const std::uint64_t one = 1;
  // Nobody reads the eventfd, so this one write keeps it readable and wakes every waiting thread.
  static_cast<void>(::write(wake_, &one, sizeof one));
  // The acceptor must end first: after that no worker can be added, and the list can be walked
  // without the mutex. The descriptors stay open until the workers are done polling them.
  acceptor_.join();
  for (std::thread& worker : workers_) worker.join();
  ::close(listener_);
  ::close(wake_);
}

std::string HttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void HttpServer::accept_loop() {
  while (wait_ready(listener_, POLLIN, wake_)) {
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    const std::scoped_lock lock(workers_mutex_);
    // Finished workers stay in the list until the destructor joins them. The connection is closed
    // here, whichever way serve returns.
    workers_.emplace_back([this, connection] {
      serve(connection);
      ::close(connection);
    });
  }
}

// Tries the numbered routes first; -1 means no match and falls through. `hops` stays in scope for
// the later branches, so "/redirect/2/models" leads through 1 to 0, which answers "arrived".
void HttpServer::serve(int connection) const {
  Request request;
  if (!read_request(connection, wake_, request)) return;
  const std::string_view path = request.path;
  if (const long long code = route_number(path, "status"); code >= 0) {
    respond(connection, wake_, static_cast<int>(code), "status " + std::to_string(code));
  } else if (const long long size = route_number(path, "size"); size >= 0) {
    respond(connection, wake_, 200, std::string(static_cast<std::size_t>(size), 'm'));
  } else if (const long long hops = route_number(path, "redirect"); hops > 0) {
    const std::string next = "/redirect/" + std::to_string(hops - 1) + "/models";
    respond(connection, wake_, 302, "", "Location: " + next + "\r\n");
  } else if (hops == 0) {
    respond(connection, wake_, 200, "arrived");
  } else if (path == "/home/models") {
    respond(connection, wake_, 302, "", "Location: /echo/models\r\n");
  } else if (path == "/away/models") {
    // The same server under another name is another origin.
    const std::string away = "http://localhost:" + std::to_string(port_) + "/echo/models";
    respond(connection, wake_, 302, "", "Location: " + away + "\r\n");
  } else if (path == "/echo/models") {
    // Returns the received headers as the body, so a client can see what it sent, also after a
    // redirect to this path.
    respond(connection, wake_, 200, request.header_lines);
  } else if (path == "/bytes/models") {
    respond(connection, wake_, 200, kInvalidUtf8Body);
  } else if (path == "/silent/models") {
    // Hold the connection open until the client gives up or the server stops.
    std::array<char, 256> sink{};
    while (wait_ready(connection, POLLIN, wake_) &&
           ::recv(connection, sink.data(), sink.size(), 0) > 0) {
    }
  } else if (path != "/drop/models") {
    respond(connection, wake_, 404, "no route");
  }
}

}  // namespace vorn::testing
