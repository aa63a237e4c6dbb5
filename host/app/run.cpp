#include "app/run.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/thread_pool.hpp>

#include "app/command_table.h"
#include "app/data_dir.h"
#include "app/dispatcher.h"
#include "app/embedded_assets.h"
#include "app/lifecycle.h"
#include "app/log.h"
#include "bridge/server.h"
#include "shell/gtk_shell.h"
#include "shell/headless_shell.h"

namespace vorn {

namespace {

constexpr auto kShowFallback = std::chrono::seconds(4);
constexpr int kNetworkThreads = 2;

// File commands mostly wait on the disk, so the pool is wider than the CPU.
unsigned blocking_threads() { return std::max(8u, 4 * std::thread::hardware_concurrency()); }

bool wants_headless(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--headless") return true;
  }
  return !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

std::unique_ptr<shell::Shell> make_shell(bool headless) {
  if (!headless) {
    if (auto desktop = shell::make_gtk_shell()) return desktop;
    log_warn("shell.no_display");
  }
  return shell::make_headless_shell();
}

std::string epoch_ms() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

int run(int argc, char** argv) {
  // Without a data directory the app still runs; what needs the directory
  // answers "paths.no_data_dir" when asked.
  if (const auto dir = data_dir(); !dir) log_warn(dir.error().text());
  log_info("app.start epochMs=" + epoch_ms());

  UpdaterState updater;
  TrayState tray;
  AudioEngine audio;
  const auto shell = make_shell(wants_headless(argc, argv));
  bridge::SocketHub sockets;
  bridge::FileCapabilities files;
  Lifecycle lifecycle(*shell, sockets, tray);
  const Services services{*shell, sockets, lifecycle, updater, tray, audio, files};

  boost::asio::thread_pool blocking_pool(blocking_threads());
  Dispatcher dispatcher(command_table(services), shell_facilities(services), sockets,
                        blocking_pool);
  const EmbeddedAssets assets;

  boost::asio::io_context io;
  auto server = bridge::start_server(io, {assets, files, dispatcher, sockets});
  if (!server) {
    log_error("app.bridge_failed " + server.error().text());
    return 1;
  }
  auto work = boost::asio::make_work_guard(io);
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (!ec) lifecycle.exit_procedure();
  });
  std::vector<std::jthread> network;
  network.reserve(kNetworkThreads);
  for (int i = 0; i < kNetworkThreads; ++i) network.emplace_back([&io] { io.run(); });

  if (auto created = shell->create_main_window((*server)->page_url(),
                                               [&lifecycle] { lifecycle.exit_procedure(); });
      !created) {
    log_error("app.main_window_failed " + created.error().text());
    return 1;
  }
  lifecycle.start_show_fallback(kShowFallback);
  shell->run_event_loop();

  signals.cancel();
  (*server)->stop();
  work.reset();
  io.stop();
  network.clear();
  blocking_pool.join();
  return 0;
}

}  // namespace vorn
