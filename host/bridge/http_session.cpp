/*
 * Serves one TCP connection, one request at a time: it reads a head, picks a handler by path, and
 * after the answer either reads the next head or shuts down. A request passes the guard before its
 * handler does anything else, and only then is a body read, a file opened or the socket handed to
 * a WebSocket session. The pending handlers own the session through shared pointers, so it lives
 * until none is left. Every HTTP path ends in one answer followed by after_answer, or in close,
 * and nothing may touch the stream after it has been moved to another session.
 */
#include "bridge/http_session.h"

#include <chrono>
#include <limits>
#include <string>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/websocket.hpp>

#include "bridge/file_response.h"
#include "bridge/file_sender.h"
#include "bridge/page_policy.h"
#include "bridge/route_session.h"
#include "bridge/ws_session.h"
#include "core/log.h"

namespace vorn::bridge {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

constexpr std::string_view kInvokePrefix = "/invoke/";
constexpr std::string_view kSocketPath = "/ws";
constexpr std::uint32_t kMaxHeaderBytes = 64 * 1024;
// Bodies of refused invokes up to this size are read and dropped before the
// answer, because a browser that is still uploading reports a closed
// connection instead of the answer; larger ones just close it.
constexpr std::uint64_t kMaxDrainBytes = 256ull * 1024 * 1024;
constexpr auto kIdleTimeout = std::chrono::seconds(120);

// A missing header and an empty one look the same here; use optional_header where the difference
// matters.
std::string_view header_value(const http::fields& fields, std::string_view name) {
  const auto found = fields.find(name);
  return found == fields.end() ? std::string_view{} : std::string_view(found->value());
}

std::optional<std::string_view> optional_header(const http::fields& fields, std::string_view name) {
  const auto found = fields.find(name);
  if (found == fields.end()) return std::nullopt;
  return std::string_view(found->value());
}

std::string lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values, which a plain char may hold, hence the cast to
  // unsigned char first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string media_type(std::string_view content_type) {
  // "Text/HTML ; charset=utf-8" becomes "text/html". Without a semicolon find returns npos and
  // substr keeps the whole value.
  std::string_view type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  return lower(type);
}

// What every answer carries: no caching, no sniffing, no referrer, the
// page's content policy.
template <class Body>
void set_answer_fields(http::response<Body>& message, std::string_view content_type,
                       const std::vector<std::pair<std::string, std::string>>& headers,
                       bool keep_alive) {
  message.set(http::field::content_type, content_type);
  message.set(http::field::cache_control, "no-store");
  message.set("X-Content-Type-Options", "nosniff");
  message.set("Referrer-Policy", "no-referrer");
  message.set("Content-Security-Policy", kContentSecurityPolicy);
  // Set last, and set replaces a field of the same name, so an answer's own header wins over the
  // defaults above.
  for (const auto& [name, value] : headers) message.set(name, value);
  message.keep_alive(keep_alive);
}

InvokeHead make_invoke_head(const http::request<http::empty_body>& request,
                            std::string_view command, std::optional<std::uint64_t> length) {
  InvokeHead head;
  head.command = std::string(command);
  head.media_type = media_type(header_value(request, "content-type"));
  head.content_length = length;
  for (const auto& field : request) {
    // HTTP field names ignore case, so they are lowered before the prefix test and stored that
    // way; commands see just the headers with these two prefixes.
    std::string name = lower(field.name_string());
    if (name.starts_with("x-vorn-") || name.starts_with("x-ear-")) {
      head.headers.emplace(std::move(name), std::string(field.value()));
    }
  }
  return head;
}

}  // namespace

HttpSession::HttpSession(boost::asio::ip::tcp::socket socket, const RequestGuard& guard,
                         ServerDeps deps)
    : stream_(std::move(socket)), guard_(guard), deps_(deps) {}

void HttpSession::start() {
  boost::asio::dispatch(stream_.get_executor(),
                        beast::bind_front_handler(&HttpSession::read_head, shared_from_this()));
}

void HttpSession::read_head() {
  // A Beast parser takes a single message, so each request gets a new one. The read buffer is
  // kept, since it may already hold bytes that followed the previous request.
  head_ = std::make_unique<HeadParser>();
  head_->header_limit(kMaxHeaderBytes);
  // The head parser reads no body, so it judges no body's size: the token
  // check comes first (401), then the command's own limit (413). (Beast
  // 1.74 takes boost::none as a limit of zero, hence the largest number.)
  head_->body_limit(std::numeric_limits<std::uint64_t>::max());
  stream_.expires_after(kIdleTimeout);
  http::async_read_header(stream_, buffer_, *head_,
                          beast::bind_front_handler(&HttpSession::on_head, shared_from_this()));
}

void HttpSession::on_head(beast::error_code ec, std::size_t) {
  // This is also the ordinary end of a kept-alive connection: the peer left or the idle time ran
  // out. There is no request to answer.
  if (ec) {
    close();
    return;
  }
  const auto& request = head_->get();
  const std::string_view target = request.target();
  // The query is cut off before routing. Both views point into the request held by head_, so they
  // last only as long as that parser does.
  const std::string_view path = target.substr(0, target.find('?'));
  const StreamRoute* route = deps_.routes ? find_route(*deps_.routes, path) : nullptr;
  // An upgrade to a path that is neither the socket nor a route is not refused here; it falls
  // through and is treated as a plain request.
  if (beast::websocket::is_upgrade(request) && path == kSocketPath) {
    upgrade_websocket();
  } else if (beast::websocket::is_upgrade(request) && route != nullptr) {
    upgrade_route(*route);
  } else if (path.starts_with(kInvokePrefix)) {
    serve_invoke();
  } else {
    serve_asset();
  }
}

// Returns true once it has sent the refusal itself; the caller must then return at once, because a
// second answer would write to the same stream.
bool HttpSession::refused(bool needs_token, std::optional<std::string_view> token) {
  const auto& request = head_->get();
  const RequestFacts facts{
      .host = header_value(request, "host"),
      .origin = optional_header(request, "origin"),
      .token = token,
      .needs_token = needs_token,
  };
  const auto refusal = guard_.check(facts);
  if (!refusal) return false;
  log_warn("bridge.refused status=" + std::to_string(refusal->status) +
           " reason=" + refusal->reason);
  answer(text_response(refusal->status, refusal->status == 401 ? "unauthorized" : "forbidden"),
         false);
  return true;
}

void HttpSession::serve_asset() {
  if (refused(false, std::nullopt)) return;
  const auto& request = head_->get();
  if (request.method() != http::verb::get && request.method() != http::verb::head) {
    answer(text_response(405, "method not allowed"), false);
    return;
  }
  const std::string_view target = request.target();
  // A page request carries no body; one that does is not worth keeping open.
  const bool reusable = request.keep_alive() && head_->is_done();
  const std::string_view path = target.substr(0, target.find('?'));
  // Files share the asset path's checks: no token is asked for, since the unguessable part of the
  // address stands in for it, but the guard still sees Host and Origin.
  if (path.starts_with(kFilesPrefix)) {
    serve_file(path, reusable);
    return;
  }
  const auto asset = deps_.assets.find(path);
  if (!asset) {
    answer(text_response(404, "not found"), reusable);
    return;
  }
  InvokeResponse response{200, std::string(asset->content_type), {}};
  if (request.method() == http::verb::get) {
    response.body.assign(reinterpret_cast<const char*>(asset->bytes.data()), asset->bytes.size());
  }
  answer(std::move(response), reusable);
}

void HttpSession::serve_file(std::string_view path, bool keep_alive) {
  const auto& request = head_->get();
  auto file = deps_.files.open(path);
  if (!file) {
    answer(text_response(404, "not found"), keep_alive);
    return;
  }
  auto served = file_answer(std::move(*file), optional_header(request, "range"));
  if (auto* refusal = std::get_if<InvokeResponse>(&served)) {
    answer(std::move(*refusal), keep_alive);
    return;
  }
  auto& slice = std::get<FileSlice>(served);
  FileSender::Response response(static_cast<http::status>(slice.status), 11);
  // Reads the slice's type and headers, so it has to come before the slice is moved into the
  // sender.
  set_answer_fields(response, slice.content_type, slice.headers, keep_alive);
  const auto part = request.method() == http::verb::head ? FileSender::Part::head_only
                                                         : FileSender::Part::head_and_body;
  // The sender only refers to stream_, so the callback's shared pointer is what keeps the session,
  // and with it the stream, alive until the last chunk is out.
  FileSender::start(stream_, std::move(response), std::move(slice), part, kIdleTimeout,
                    [self = shared_from_this(), keep_alive](beast::error_code ec) {
                      self->after_answer(ec, keep_alive);
                    });
}

void HttpSession::serve_invoke() {
  const auto& request = head_->get();
  // The token is checked before the method and the command name, so a caller without one learns
  // nothing about which commands exist.
  if (refused(true, optional_header(request, "x-vorn-token"))) return;
  if (request.method() != http::verb::post) {
    answer(text_response(405, "method not allowed"), false);
    return;
  }
  const std::string_view target = request.target();
  const std::string_view command =
      target.substr(kInvokePrefix.size(), target.find('?') - kInvokePrefix.size());
  const auto length = head_->content_length();
  Admission admission = deps_.invoke.admit(
      make_invoke_head(request, command, length ? std::optional(*length) : std::nullopt));
  if (auto* early = std::get_if<InvokeResponse>(&admission)) {
    drain_then_answer(std::move(*early));
    return;
  }
  auto prepared = std::move(std::get<std::unique_ptr<PreparedInvoke>>(admission));
  // An announced length over the limit is refused before reading. A body sent without a length
  // passes here and is held to the same limit by the parser in read_body.
  if (length && *length > prepared->body_limit()) {
    drain_then_answer(prepared->too_large());
    return;
  }
  read_body(std::move(prepared));
}

void HttpSession::read_body(std::unique_ptr<PreparedInvoke> prepared) {
  // The body parser takes over the state of the head parser, which is unusable from here on; the
  // next read_head replaces it.
  body_ = std::make_unique<BodyParser>(std::move(*head_));
  body_->body_limit(prepared->body_limit());
  std::shared_ptr<PreparedInvoke> command(std::move(prepared));
  http::async_read(
      stream_, buffer_, *body_,
      [self = shared_from_this(), command](beast::error_code ec, std::size_t) {
        if (ec == http::error::body_limit) {
          self->answer(command->too_large(), false);
          return;
        }
        if (ec) {
          self->close();
          return;
        }
        // Taken now, because the answer is built later, inside a callback that carries just this
        // flag and the session.
        const bool keep_alive = self->body_->get().keep_alive();
        // A command may take long (a folder dialog waits for the user).
        self->stream_.expires_never();
        command->run(
            std::move(self->body_->get().body()), [self, keep_alive](InvokeResponse response) {
              // The command may respond from another thread or before run returns; posting brings
              // the answer back to the stream's executor, where its other work runs.
              boost::asio::post(self->stream_.get_executor(),
                                [self, keep_alive, response = std::move(response)]() mutable {
                                  self->answer(std::move(response), keep_alive);
                                });
            });
      });
}

void HttpSession::upgrade_websocket() {
  const auto& request = head_->get();
  const auto protocols = header_value(request, "sec-websocket-protocol");
  // Browser scripts cannot set headers on a WebSocket handshake, so the token travels in the list
  // of subprotocols.
  if (refused(true, token_from_subprotocols(protocols))) return;
  // The stream's own timer would otherwise go on counting under the new session and cut a quiet
  // socket.
  stream_.expires_never();
  auto session = std::make_shared<WsSession>(std::move(stream_), deps_.sockets);
  session->accept(head_->release());
}

void HttpSession::upgrade_route(const StreamRoute& route) {
  const auto& request = head_->get();
  if (refused(true, token_from_subprotocols(header_value(request, "sec-websocket-protocol")))) {
    return;
  }
  stream_.expires_never();
  std::make_shared<RouteSession>(std::move(stream_))->accept(route, head_->release());
}

void HttpSession::drain_then_answer(InvokeResponse response) {
  const auto length = head_->content_length();
  // Without a length there is no telling how much to drop, so such a request is answered at once,
  // like one that is too large to drain.
  if (!length || *length > kMaxDrainBytes) {
    answer(std::move(response), false);
    return;
  }
  // Part of the body may already sit in the read buffer behind the head.
  const std::uint64_t buffered = std::min<std::uint64_t>(buffer_.size(), *length);
  buffer_.consume(buffered);
  // With a length of 100000 and 3000 bytes already buffered, 97000 remain to be read from the
  // socket.
  drain_some(std::make_shared<InvokeResponse>(std::move(response)), *length - buffered);
}

void HttpSession::drain_some(const std::shared_ptr<InvokeResponse>& response,
                             std::uint64_t remaining) {
  if (remaining == 0) {
    answer(std::move(*response), false);
    return;
  }
  scratch_.resize(std::size_t{64} * 1024);
  // Never asks for more than is left of the body, since a read past its end could wait for bytes
  // the client will not send.
  const std::size_t wanted = std::min<std::uint64_t>(remaining, scratch_.size());
  stream_.async_read_some(
      boost::asio::buffer(scratch_.data(), wanted),
      [self = shared_from_this(), response, remaining](beast::error_code ec, std::size_t read) {
        if (ec) {
          self->close();
          return;
        }
        self->drain_some(response, remaining - read);
      });
}

void HttpSession::answer(InvokeResponse response, bool keep_alive) {
  // The write refers to the message until it completes, so the handler shares ownership of it.
  auto message = std::make_shared<http::response<http::string_body>>(
      static_cast<http::status>(response.status), 11);
  set_answer_fields(*message, response.content_type, response.headers, keep_alive);
  message->body() = std::move(response.body);
  message->prepare_payload();
  // Starts the timer again, which was switched off while a command ran.
  stream_.expires_after(kIdleTimeout);
  http::async_write(stream_, *message,
                    [self = shared_from_this(), message](beast::error_code ec, std::size_t) {
                      self->after_answer(ec, message->keep_alive());
                    });
}

void HttpSession::after_answer(beast::error_code ec, bool keep_alive) {
  if (ec || !keep_alive) {
    close();
    return;
  }
  // Frees the request body before waiting for the next head, so an idle connection does not hold
  // on to an upload.
  body_.reset();
  read_head();
}

void HttpSession::close() {
  beast::error_code ignored;
  // Ends only the sending side, after what was already written. No new read is started, so the
  // socket itself closes when the last handler lets go of the session. An error here just means
  // the peer is already gone.
  stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
}

}  // namespace vorn::bridge
