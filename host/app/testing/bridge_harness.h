// A whole bridge in one process for tests and benchmarks: the real command
// table plus a few commands that exist only in test builds, served by the
// real server on loopback, with the headless shell.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "app/dispatcher.h"
#include "app/lifecycle.h"
#include "app/services.h"
#include "bridge/server.h"
#include "bridge/testing/bridge_client.h"

namespace vorn::testing {

// Commands compiled into test builds only:
//   test_echo {value: any} -> value              (direct; counts calls)
//   test_bytes {} -> bytes "\0\1\2"              (direct)
//   test_throw {} -> throws                      (blocking)
//   test_throw_write {} -> throws; answers "lecture.write_failed"
//   test_rendezvous {} -> true once two calls are inside at the same time,
//                        false after 5 s alone  (blocking)
//   test_channel {out: channel, count: uint} -> posts count messages,
//                        even ones binary, odd ones JSON, then emits
//                        "vorn:test" (direct)
std::vector<CommandSpec> test_commands(std::atomic<int>& echo_calls, bridge::EventSink& events);

class BridgeHarness {
 public:
  BridgeHarness();
  ~BridgeHarness();

  bridge::testing::BridgeClient client() const;
  std::uint16_t port() const { return server_->port(); }
  const std::string& token() const { return server_->token(); }
  int echo_calls() const { return echo_calls_; }
  std::vector<std::string> command_names() const;
  bridge::FileCapabilities& files() { return files_; }

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  bridge::WsClientHub websockets_{io_};
  std::unique_ptr<shell::Shell> shell_;
  bridge::SocketHub sockets_;
  bridge::FileCapabilities files_;
  AudioEngine audio_;
  std::unique_ptr<Lifecycle> lifecycle_;
  std::atomic<int> echo_calls_ = 0;
  boost::asio::thread_pool pool_{8};
  std::unique_ptr<Services> services_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::vector<std::string> names_;
  std::unique_ptr<bridge::Server> server_;
  std::vector<std::jthread> threads_;
};

}  // namespace vorn::testing
