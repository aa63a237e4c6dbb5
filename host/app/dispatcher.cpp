#include "app/dispatcher.h"

#include <exception>

#include <boost/asio/post.hpp>

#include "app/arg_check.h"
#include "app/crash_handler.h"
#include "app/raw_headers.h"
#include "core/json_text.h"
#include "core/log.h"

namespace vorn {

namespace {

bridge::InvokeResponse encode(Result<Payload> outcome) {
  if (!outcome) return bridge::text_response(400, outcome.error().text());
  if (auto* bytes = std::get_if<Bytes>(&*outcome))
    return bridge::bytes_response(std::move(bytes->data));
  // File contents may hold invalid UTF-8; the page gets replacement
  // characters rather than no answer.
  return bridge::json_response(
      std::get<Json>(*outcome).dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Channels name a window's socket; one that is not open is a bad argument.
Result<ChannelMap> resolve_channels(const CommandSpec& spec, const Json& args,
                                    bridge::SocketHub& sockets) {
  ChannelMap channels;
  for (const ArgSpec& arg : spec.args) {
    if (arg.type != ArgType::channel) continue;
    const Json& value = args.at(arg.key);
    const auto socket = value.at("socket").get<std::string>();
    auto channel =
        sockets.channel(socket, static_cast<std::uint32_t>(value.at("id").get<double>()));
    if (!channel) {
      return std::unexpected(Error("invalid args `" + std::string(arg.key) + "` for command `" +
                                   std::string(spec.name) + "`: no open window socket `" + socket +
                                   "`"));
    }
    channels.emplace(std::string(arg.key), std::move(channel));
  }
  return channels;
}

// Runs a body behind the exception filter and encodes its outcome. A body
// that throws failed fatally: the page gets the command's task-failed code,
// and the failure is kept as a panic record for the next problem report.
bridge::InvokeResponse run_filtered(const CommandSpec& spec, const CommandContext& context) {
  std::string failure = "command " + std::string(spec.name) + " failed";
  try {
    return encode(spec.body(context));
  } catch (const std::exception& e) {
    failure += ": ";
    failure += e.what();
  } catch (...) {  // NOLINT(bugprone-empty-catch): recorded below like the others
  }
  log_error("bridge.task_failed command=" + std::string(spec.name));
  record_failure(failure);
  return bridge::text_response(400, std::string(spec.task_failed_code));
}

using SerialExecutor = boost::asio::strand<boost::asio::thread_pool::executor_type>;

// Where bodies run that do not run in the handler.
struct Executors {
  boost::asio::thread_pool& pool;
  SerialExecutor& serial;
};

void start(const CommandSpec& spec, Executors executors, CommandContext context,
           bridge::InvokeDone done) {
  auto run = [&spec, context = std::move(context), done = std::move(done)] {
    done(run_filtered(spec, context));
  };
  switch (spec.mode) {
    case RunMode::direct:
      run();
      return;
    case RunMode::blocking:
      boost::asio::post(executors.pool, std::move(run));
      return;
    case RunMode::serial:
      boost::asio::post(executors.serial, std::move(run));
      return;
  }
}

class JsonInvoke : public bridge::PreparedInvoke {
 public:
  JsonInvoke(const CommandSpec& spec, const Services& services, Executors executors)
      : spec_(spec), services_(services), executors_(executors) {}

  std::uint64_t body_limit() const override { return bridge::kMaxJsonBody; }
  bridge::InvokeResponse too_large() const override {
    return bridge::text_response(413, "request body too large");
  }

  void run(std::string body, bridge::InvokeDone done) override {
    // Malformed or too deeply nested text is refused below as "expected a
    // JSON object".
    Json args = body.empty() ? Json::object() : parse_ordered_json(body).value_or(Json());
    if (auto refusal = check_args(spec_.name, args, spec_.args)) {
      done(bridge::text_response(400, std::move(*refusal)));
      return;
    }
    auto channels = resolve_channels(spec_, args, services_.sockets);
    if (!channels) {
      done(bridge::text_response(400, channels.error().text()));
      return;
    }
    start(spec_, executors_, CommandContext(services_, std::move(args), std::move(*channels), {}),
          std::move(done));
  }

 private:
  const CommandSpec& spec_;
  const Services& services_;
  Executors executors_;
};

class RawInvoke : public bridge::PreparedInvoke {
 public:
  RawInvoke(const CommandSpec& spec, const RawSpec& raw, HeaderMap headers,
            const Services& services, Executors executors)
      : spec_(spec),
        raw_(raw),
        headers_(std::move(headers)),
        services_(services),
        executors_(executors) {}

  std::uint64_t body_limit() const override { return raw_.max_body_bytes; }
  bridge::InvokeResponse too_large() const override {
    return bridge::text_response(400, std::string(raw_.too_large_code));
  }

  void run(std::string body, bridge::InvokeDone done) override {
    CommandContext context(services_, Json::object(), {},
                           RawInput{std::move(headers_), std::move(body)});
    start(spec_, executors_, std::move(context), std::move(done));
  }

 private:
  const CommandSpec& spec_;
  const RawSpec& raw_;
  HeaderMap headers_;
  const Services& services_;
  Executors executors_;
};

}  // namespace

Dispatcher::Dispatcher(std::vector<CommandSpec> commands, std::vector<CommandSpec> shell_facilities,
                       const Services& services, boost::asio::thread_pool& blocking_pool)
    : services_(services), pool_(blocking_pool), serial_(boost::asio::make_strand(blocking_pool)) {
  for (auto& spec : commands) commands_.emplace(spec.name, std::move(spec));
  for (auto& spec : shell_facilities) shell_facilities_.emplace(spec.name, std::move(spec));
}

const CommandSpec* Dispatcher::find(std::string_view name) const {
  if (const auto found = commands_.find(name); found != commands_.end()) return &found->second;
  // Names the table does not know fall through to the shell's facilities.
  if (const auto found = shell_facilities_.find(name); found != shell_facilities_.end()) {
    return &found->second;
  }
  return nullptr;
}

bridge::Admission Dispatcher::admit(bridge::InvokeHead head) {
  const CommandSpec* spec = find(head.command);
  if (!spec) return bridge::text_response(404, "unknown command `" + head.command + "`");
  if (!spec->raw) {
    if (!head.media_type.empty() && head.media_type != "application/json") {
      return bridge::text_response(
          400, "invalid args for command `" + head.command + "`: expected a JSON body");
    }
    return std::make_unique<JsonInvoke>(*spec, services_, Executors{pool_, serial_});
  }
  // Headers first, then the body's kind: a bad parameter is named as such
  // whatever was sent with it.
  const RawSpec& raw = *spec->raw;
  auto headers = decode_raw_headers(raw, head.headers);
  if (!headers) return bridge::text_response(400, headers.error().text());
  if (head.media_type != "application/octet-stream") {
    return bridge::text_response(400, std::string(raw.bad_body_code));
  }
  return std::make_unique<RawInvoke>(*spec, raw, std::move(*headers), services_,
                                     Executors{pool_, serial_});
}

}  // namespace vorn
