#include "bridge/testing/bridge_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

namespace vorn::bridge::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values, which bytes above 0x7f become where char is
  // signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

HttpAnswer BridgeClient::invoke(std::string_view command, std::string_view json_args) const {
  return send({.target = "/invoke/" + std::string(command),
               .body = std::string(json_args),
               .headers = {{"x-vorn-token", token_}, {"content-type", "application/json"}}});
}

HttpAnswer BridgeClient::invoke_raw(std::string_view command, std::string body,
                                    std::map<std::string, std::string> headers) const {
  // emplace() keeps an entry the caller already put in, so a test can send its own token or
  // content type. The key has to be lower case: "X-Vorn-Token" would sit beside the default, sort
  // before it and be replaced by it when the headers are set in map order.
  headers.emplace("x-vorn-token", token_);
  headers.emplace("content-type", "application/octet-stream");
  return send({.target = "/invoke/" + std::string(command),
               .body = std::move(body),
               .headers = std::move(headers)});
}

struct SentRequest::Impl {
  // Declared before the stream, which uses it and so has to be destroyed first.
  net::io_context io;
  beast::tcp_stream stream{io};
};

SentRequest::SentRequest(std::uint16_t port, const HttpRequest& request)
    : impl_(std::make_unique<Impl>()) {
  impl_->stream.connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port));
  http::request<http::string_body> message(http::string_to_verb(request.method), request.target,
                                           11);
  if (!request.headers.contains("host"))
    message.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  for (const auto& [name, value] : request.headers) message.set(name, value);
  message.body() = request.body;
  // Works out Content-Length from the body, so it has to follow the assignment above.
  message.prepare_payload();
  http::write(impl_->stream, message);
}

// Defaulted here rather than in the header because unique_ptr needs the complete Impl to delete
// it.
SentRequest::~SentRequest() = default;
SentRequest::SentRequest(SentRequest&&) noexcept = default;
SentRequest& SentRequest::operator=(SentRequest&&) noexcept = default;

HttpAnswer SentRequest::answer() {
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Beast stops at 8 MB for a response by default; this allows 1 GiB.
  parser.body_limit(1ull << 30);
  beast::error_code ec;
  http::read(impl_->stream, buffer, parser, ec);
  HttpAnswer answer;
  if (ec) return answer;  // status 0: the server closed without answering
  auto& response = parser.get();
  answer.status = response.result_int();
  answer.body = std::move(response.body());
  // A header that occurs twice keeps its last value.
  for (const auto& field : response) answer.headers[lower(field.name_string())] = field.value();
  impl_->stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return answer;
}

HttpAnswer BridgeClient::send(const HttpRequest& request) const {
  return SentRequest(port_, request).answer();
}

SentRequest BridgeClient::invoke_later(std::string_view command, std::string_view json_args) const {
  return {port_,
          {.target = "/invoke/" + std::string(command),
           .body = std::string(json_args),
           .headers = {{"x-vorn-token", token_}, {"content-type", "application/json"}}}};
}

struct SocketClient::Impl {
  net::io_context io;
  websocket::stream<tcp::socket> ws{io};
  beast::flat_buffer buffer;
};

SocketClient::SocketClient(std::uint16_t port, std::string_view token)
    : impl_(std::make_unique<Impl>()) {
  impl_->ws.next_layer().connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port));
  // The token travels as a subprotocol, since a browser WebSocket cannot set other headers: token
  // "ab12" gives "vorn, vorn.token.ab12".
  const std::string protocols = "vorn, vorn.token." + std::string(token);
  impl_->ws.set_option(websocket::stream_base::decorator([protocols](websocket::request_type& req) {
    req.set(http::field::sec_websocket_protocol, protocols);
  }));
  impl_->ws.handshake("127.0.0.1:" + std::to_string(port), "/ws");
  // The first message must be JSON with a "socket" string, or the constructor throws. Callers of
  // read() start with the message after it.
  const auto hello = nlohmann::json::parse(read().data);
  socket_id_ = hello.at("socket").get<std::string>();
}

SocketClient::~SocketClient() {
  beast::error_code ignored;
  impl_->ws.close(websocket::close_code::normal, ignored);
}

void SocketClient::shut_down() {
  beast::error_code ignored;
  // Shutting down rather than closing keeps the descriptor valid for a read still blocked on it.
  // No close frame is sent.
  impl_->ws.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
}

SocketFrame SocketClient::read() {
  // Beast appends to the buffer, so without this "a" followed by "b" would be returned as "ab".
  impl_->buffer.consume(impl_->buffer.size());
  impl_->ws.read(impl_->buffer);
  return {impl_->ws.got_binary(), beast::buffers_to_string(impl_->buffer.data())};
}

}  // namespace vorn::bridge::testing
