/*
 * Talks to the /asr/local route over loopback with blocking calls on the caller's thread. The
 * constructor connects and upgrades, each send writes one whole message, and read() waits for one
 * answer and parses it as JSON. A close frame met by read() leaves its code for close_code(). The
 * free function at the end makes the same request as plain HTTP, to learn the status.
 */
#include "app/testing/recognition_client.h"

#include <stdexcept>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace vorn::testing {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {

constexpr const char* kPath = "/asr/local";

std::string host_of(std::uint16_t port, const RouteHandshake& handshake) {
  return handshake.host.empty() ? "127.0.0.1:" + std::to_string(port) : handshake.host;
}

}  // namespace

struct RecognitionClient::Impl {
  boost::asio::io_context io;
  // Built on io, so io must be declared before it and destroyed after it.
  websocket::stream<tcp::socket> ws{io};
  beast::flat_buffer buffer;
  std::optional<std::uint16_t> close_code;
};

RecognitionClient::RecognitionClient(std::uint16_t port, const RouteHandshake& handshake)
    : impl_(std::make_unique<Impl>()) {
  tcp::resolver resolver(impl_->io);
  boost::asio::connect(impl_->ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
  // Set before the handshake, because Beast calls the decorator while it builds the upgrade
  // request.
  impl_->ws.set_option(websocket::stream_base::decorator([handshake](websocket::request_type& req) {
    if (handshake.token)
      req.set(http::field::sec_websocket_protocol, "vorn, vorn.token." + *handshake.token);
    if (handshake.origin) req.set(http::field::origin, *handshake.origin);
  }));
  beast::error_code ec;
  impl_->ws.handshake(host_of(port, handshake), kPath, ec);
  if (ec) throw std::runtime_error("handshake refused: " + ec.message());
  // 1 << 20 is 1,048,576 bytes; a longer message makes read() return nullopt.
  impl_->ws.read_message_max(std::size_t{1} << 20);
}

RecognitionClient::~RecognitionClient() {
  beast::error_code ignored;
  impl_->ws.next_layer().close(ignored);
}

void RecognitionClient::send_text(const std::string& text) {
  impl_->ws.text(true);
  impl_->ws.write(boost::asio::buffer(text));
}

void RecognitionClient::send_pcm(std::span<const std::int16_t> samples) {
  // Samples keep the machine's byte order, two bytes each: 320 samples become 640 bytes.
  send_bytes(std::string(reinterpret_cast<const char*>(samples.data()), samples.size_bytes()));
}

void RecognitionClient::send_bytes(const std::string& bytes) {
  impl_->ws.binary(true);
  impl_->ws.write(boost::asio::buffer(bytes));
}

std::optional<nlohmann::json> RecognitionClient::read() {
  beast::error_code ec;
  // Beast appends to the buffer, so the previous message has to go first or both would be parsed
  // as one.
  impl_->buffer.consume(impl_->buffer.size());
  impl_->ws.read(impl_->buffer, ec);
  if (ec) {
    // A connection lost without a close frame gives another error and leaves the code empty.
    if (ec == websocket::error::closed) impl_->close_code = impl_->ws.reason().code;
    return std::nullopt;
  }
  return nlohmann::json::parse(beast::buffers_to_string(impl_->buffer.data()));
}

std::optional<std::uint16_t> RecognitionClient::close_code() const { return impl_->close_code; }

void RecognitionClient::drop() {
  beast::error_code ignored;
  impl_->ws.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
  impl_->ws.next_layer().close(ignored);
}

// The upgrade request by hand: Beast's client does not keep the answer of
// a refused handshake.
unsigned route_handshake_status(std::uint16_t port, const RouteHandshake& handshake) {
  boost::asio::io_context io;
  tcp::socket socket(io);
  tcp::resolver resolver(io);
  boost::asio::connect(socket, resolver.resolve("127.0.0.1", std::to_string(port)));
  http::request<http::empty_body> request(http::verb::get, kPath, 11);
  request.set(http::field::host, host_of(port, handshake));
  request.set(http::field::connection, "Upgrade");
  request.set(http::field::upgrade, "websocket");
  request.set(http::field::sec_websocket_version, "13");
  request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
  if (handshake.token) {
    request.set(http::field::sec_websocket_protocol, "vorn, vorn.token." + *handshake.token);
  }
  if (handshake.origin) request.set(http::field::origin, *handshake.origin);
  http::write(socket, request);
  beast::flat_buffer buffer;
  http::response_parser<http::empty_body> parser;
  // Ends the message at its header, so a refusal that announces a body is not waited for.
  parser.skip(true);
  beast::error_code ec;
  http::read_header(socket, buffer, parser, ec);
  // 0 means no readable response header arrived.
  return ec ? 0 : parser.get().result_int();
}

}  // namespace vorn::testing
