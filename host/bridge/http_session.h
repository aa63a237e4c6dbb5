#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "bridge/request_guard.h"
#include "bridge/server.h"

namespace vorn::bridge {

// One HTTP connection: reads a request head, checks it, then serves a page
// file, runs an invoke (reading the body only once the command allows its
// size) or hands the connection to a WebSocket session.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(boost::asio::ip::tcp::socket socket, const RequestGuard& guard, ServerDeps deps);
  void start();

 private:
  using HeadParser = boost::beast::http::request_parser<boost::beast::http::empty_body>;
  using BodyParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

  void read_head();
  void on_head(boost::beast::error_code ec, std::size_t bytes);
  bool refused(bool needs_token, std::optional<std::string_view> token);
  void serve_asset();
  void serve_file(std::string_view path, bool keep_alive);
  void serve_invoke();
  void upgrade_websocket();
  void upgrade_route(const StreamRoute& route);
  void read_body(std::unique_ptr<PreparedInvoke> prepared);
  void drain_then_answer(InvokeResponse response);
  void drain_some(const std::shared_ptr<InvokeResponse>& response, std::uint64_t remaining);
  void answer(InvokeResponse response, bool keep_alive);
  void after_answer(boost::beast::error_code ec, bool keep_alive);
  void close();

  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  const RequestGuard& guard_;
  ServerDeps deps_;
  // Parsers serve one request each; a new pair is made for every request.
  std::unique_ptr<HeadParser> head_;
  std::unique_ptr<BodyParser> body_;
  std::vector<char> scratch_;
};

}  // namespace vorn::bridge
