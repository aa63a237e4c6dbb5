/*
 * Puts a complete bridge together inside the test process. The constructor goes from the shell to
 * the lifecycle, the services, the dispatcher and the server, since each step needs objects from
 * the ones before. The test commands join the normal table before the dispatcher takes it over.
 * Two threads then run the I/O context until the destructor takes everything down in a fixed
 * order.
 */
#include "app/testing/bridge_harness.h"

#include <condition_variable>
#include <stdexcept>

#include "app/command_table.h"
#include "shell/headless_shell.h"

namespace vorn::testing {

namespace {

class EmptyAssets : public bridge::AssetSource {
 public:
  std::optional<bridge::Asset> find(std::string_view path) const override {
    // Static, because the returned asset refers to these bytes; the size below leaves out the
    // terminating zero.
    static constexpr unsigned char kPage[] = "<!doctype html><title>vorn</title>";
    if (path != "/" && path != "/index.html") return std::nullopt;
    return bridge::Asset{{kPage, sizeof kPage - 1}, "text/html; charset=utf-8"};
  }
};

const EmptyAssets kAssets;

Result<Payload> rendezvous() {
  // Callers pair up by ticket: 1 with 2, 3 with 4, and so on.
  static std::mutex mutex;
  static std::condition_variable arrived;
  static int tickets = 0;
  std::unique_lock lock(mutex);
  const int ticket = ++tickets;
  // Ticket 1 waits until ticket 2 has been drawn. Ticket 2 is its own partner, finds the condition
  // met and returns at once.
  const int partner = ticket % 2 == 0 ? ticket : ticket + 1;
  arrived.notify_all();
  return Json(arrived.wait_for(lock, std::chrono::seconds(5), [&] { return tickets >= partner; }));
}

Result<Payload> post_messages(const CommandContext& c, bridge::EventSink& events) {
  const auto out = c.channel("out");
  const std::uint64_t count = c.uint("count");
  for (std::uint64_t i = 0; i < count; ++i) {
    if (i % 2 == 0) {
      // The first byte keeps only the low eight bits of the index, so message 256 carries 0 again.
      const std::uint8_t payload[2] = {static_cast<std::uint8_t>(i), 0xAB};
      out->post_binary(payload);
    } else {
      out->post(Json{{"n", i}});
    }
  }
  // Comes after the loop: a count of 3 posts binary 0, JSON 1 and binary 2, then emits 3.
  events.emit("vorn:test", count);
  return Json(nullptr);
}

}  // namespace

std::vector<CommandSpec> test_commands(std::atomic<int>& echo_calls, bridge::EventSink& events) {
  CommandSpec throw_write{
      "test_throw_write", {}, RunMode::blocking, [](const CommandContext&) -> Result<Payload> {
        throw std::runtime_error("disk on fire");
      }};
  // Set on a separate object, since the table below fills only the first four members.
  throw_write.task_failed_code = "lecture.write_failed";
  // test_bytes passes its length because the text starts with a zero byte, which would otherwise
  // end it at once.
  return {
      {"test_echo",
       {{"value", ArgType::any}},
       RunMode::direct,
       [&echo_calls](const CommandContext& c) -> Result<Payload> {
         ++echo_calls;
         return c.json("value");
       }},
      {"test_bytes",
       {},
       RunMode::direct,
       [](const CommandContext&) -> Result<Payload> { return Bytes{std::string("\0\1\2", 3)}; }},
      {"test_throw",
       {},
       RunMode::blocking,
       [](const CommandContext&) -> Result<Payload> { throw std::runtime_error("boom"); }},
      std::move(throw_write),
      {"test_rendezvous",
       {},
       RunMode::blocking,
       [](const CommandContext&) { return rendezvous(); }},
      {"test_channel",
       {{"out", ArgType::channel}, {"count", ArgType::uint}},
       RunMode::direct,
       [&events](const CommandContext& c) { return post_messages(c, events); }},
  };
}

BridgeHarness::BridgeHarness()
    : work_(boost::asio::make_work_guard(io_)), shell_(shell::make_headless_shell()) {
  lifecycle_ = std::make_unique<Lifecycle>(*shell_, sockets_, audio_);
  const Services services{*shell_, sockets_, *lifecycle_, audio_, files_, websockets_};
  services_ = std::make_unique<Services>(services);
  auto commands = command_table();
  for (auto& spec : test_commands(echo_calls_, sockets_)) commands.push_back(std::move(spec));
  // Copied now, because the commands are moved into the dispatcher next.
  for (const auto& spec : commands) names_.emplace_back(spec.name);
  dispatcher_ =
      std::make_unique<Dispatcher>(std::move(commands), shell_facilities(), *services_, pool_);
  server_ = std::move(bridge::start_server(io_, {kAssets, files_, *dispatcher_, sockets_}).value());
  // The work guard keeps run() from returning while there is nothing to do.
  for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
}

// The server stops first, then the I/O context; clearing the threads joins them, and the pool is
// joined last, all before any member is destroyed.
BridgeHarness::~BridgeHarness() {
  server_->stop();
  work_.reset();
  io_.stop();
  threads_.clear();
  pool_.join();
}

bridge::testing::BridgeClient BridgeHarness::client() const {
  return {server_->port(), server_->token()};
}

std::vector<std::string> BridgeHarness::command_names() const { return names_; }

}  // namespace vorn::testing
