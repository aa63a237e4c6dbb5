#include "app/run.h"

#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/thread_pool.hpp>

#include "app/app_version.h"
#include "app/command_line.h"
#include "app/command_table.h"
#include "app/crash_handler.h"
#include "app/crash_records.h"
#include "app/dispatcher.h"
#include "app/embedded_assets.h"
#include "app/lifecycle.h"
#include "app/recognition_route.h"
#include "app/run_record.h"
#include "bridge/server.h"
#include "core/data_dir.h"
#include "core/log.h"
#include "core/log_files.h"
#include "core/signal_stack.h"
#include "recognition/model_files.h"
#include "recognition/pocketsphinx_recognizer.h"
#include "shell/gtk_shell.h"
#include "shell/headless_shell.h"
#include "shell/single_instance.h"
#include "shell/webkit_environment.h"

namespace vorn {

namespace {

constexpr auto kShowFallback = std::chrono::seconds(4);
constexpr int kNetworkThreads = 2;

// File commands mostly wait on the disk, so the pool is wider than the CPU.
unsigned blocking_threads() { return std::max(8u, 4 * std::thread::hardware_concurrency()); }

// What each thread of the host does before any work: a stack for the crash
// handler, and a name for its panic record.
void start_host_thread(const char* name) {
  use_signal_stack();
  pthread_setname_np(pthread_self(), name);
}

// The pool makes its own threads, so each one is handed a start-up task;
// every task waits until all have arrived, so no thread can take two.
void start_pool_threads(boost::asio::thread_pool& pool, unsigned threads) {
  const auto arrived = std::make_shared<std::latch>(threads + 1);
  for (unsigned i = 0; i < threads; ++i) {
    boost::asio::post(pool, [arrived] {
      start_host_thread("vorn-blocking");
      arrived->arrive_and_wait();
    });
  }
  arrived->arrive_and_wait();
}

bool has_display() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

std::unique_ptr<shell::Shell> make_shell(bool headless) {
  if (!headless) {
    if (auto desktop = shell::make_gtk_shell()) return desktop;
    log_warn("shell.no_display");
  }
  return shell::make_headless_shell();
}

// Start-up steps 1 to 4: old logs go, the previous run is judged, this run
// is recorded and guarded. Without a data directory the app still runs and
// what needs the directory answers "paths.no_data_dir" when asked.
void start_diagnostics() {
  const auto dir = data_dir();
  if (!dir) {
    log_warn(dir.error().text());
    log_info("app.start epochMs=" + std::to_string(unix_now_ms()));
    return;
  }
  prune_logs(logs_dir(*dir), std::chrono::system_clock::now());
  const std::int64_t started_at = run_record().begin(crash_dir(*dir));
  install_crash_handler(*dir);
  run_record().start_heartbeat();
  log_info("app.start epochMs=" + std::to_string(started_at));
}

// Prints what the command line asked for instead of running; nullopt when
// the host is to run.
std::optional<int> answer_command_line(const CommandLine& line) {
  switch (line.action) {
    case CommandLine::Action::run:
      return std::nullopt;
    case CommandLine::Action::help:
      std::fputs(help_text().c_str(), stdout);
      return 0;
    case CommandLine::Action::version:
      std::printf("vorn %s\n", std::string(app_version()).c_str());
      return 0;
    case CommandLine::Action::usage_error:
      std::fprintf(stderr, "vorn: unknown argument '%s'\n%s\n", line.unknown.c_str(),
                   usage_line().c_str());
      return 2;
  }
  return 2;
}

// A later start's request to show the window arrives on the single-instance
// guard's thread, possibly before the host is ready to answer it.
class SecondStart {
 public:
  void answer_with(std::function<void()> show) {
    const std::scoped_lock lock(mutex_);
    show_ = std::move(show);
  }
  void operator()() {
    const std::scoped_lock lock(mutex_);
    log_info("app.second_instance");
    if (show_) show_();
  }

 private:
  std::mutex mutex_;
  std::function<void()> show_;
};

shell::ShellHandlers shell_handlers(shell::Shell& shell, Lifecycle& lifecycle,
                                    bridge::SocketHub& sockets, boost::asio::io_context& io) {
  return {
      .show_main = [&lifecycle] { (void)lifecycle.show_main(); },
      .tray_toggle = [&sockets] { sockets.emit("vorn:tray", "toggle"); },
      .tray_floating =
          [&shell, &io] { boost::asio::post(io, [&shell] { (void)shell.floating_toggle(); }); },
      .tray_quit =
          [&lifecycle](bool main_window_exists) { lifecycle.quit_request(main_window_exists); },
      .hotkey = [&sockets](const std::string& name) { sockets.emit("vorn:hotkey", name); },
      // The main window publishes the captions window's state only while one is shown.
      .floating_visible =
          [&sockets](bool visible) { sockets.emit("vorn:floating-visible", visible); },
      .session_end = [&lifecycle] { lifecycle.session_end(); },
      .main_close = [&lifecycle] { lifecycle.close_request(); },
  };
}

// A page that closed or reloaded while recording would otherwise leave
// capture feeding a lecture nobody closes; stopping joins the capture thread,
// so it runs on the pool, not on the socket's thread.
void stop_capture_of_gone_pages(bridge::SocketHub& sockets, AudioEngine& audio,
                                boost::asio::thread_pool& pool) {
  sockets.on_removed([&audio, &pool] {
    boost::asio::post(pool, [&audio] {
      if (audio.stop_if_page_gone()) log_warn("audio.page_gone");
    });
  });
}

// The host proper, once the command line said to run.
int run_host(bool headless, bool print_address, HostExtras extras) {
  // Before anything of a run is written: a second start only hands over.
  // Headless hosts (tests, automation) run side by side.
  SecondStart second_start;
  shell::SingleInstance::Claim instance;
  if (const auto dir = data_dir(); dir && !headless) {
    instance = shell::SingleInstance::claim(*dir, [&second_start] { second_start(); });
    if (instance.handed_over) return 0;
  }
  start_diagnostics();
  // A write that meets a file-size limit must fail like a full disk, which
  // the store answers, instead of ending the process halfway through a line.
  std::signal(SIGXFSZ, SIG_IGN);

  AudioEngine audio;
  const auto shell = make_shell(headless);
  bridge::SocketHub sockets;
  bridge::FileCapabilities files;
  boost::asio::io_context io;
  bridge::WsClientHub websockets(io);
  // After the io_context: its decoder threads are joined before the
  // transport they answer through goes away.
  recognition::RecognitionService recognizer(
      recognition::pocketsphinx_factory(recognition::default_model_root()));
  const bridge::StreamRoutes routes = {recognition_route(recognizer)};
  Lifecycle lifecycle(*shell, sockets, audio);
  const Services services{*shell, sockets, lifecycle, audio, files, websockets};
  shell->set_handlers(shell_handlers(*shell, lifecycle, sockets, io));

  const unsigned pool_threads = blocking_threads();
  boost::asio::thread_pool blocking_pool(pool_threads);
  start_pool_threads(blocking_pool, pool_threads);
  stop_capture_of_gone_pages(sockets, audio, blocking_pool);
  auto commands = command_table();
  for (auto& spec : extras.commands) commands.push_back(std::move(spec));
  Dispatcher dispatcher(std::move(commands), shell_facilities(), services, blocking_pool);
  const EmbeddedAssets embedded;
  const bridge::AssetSource& assets = extras.assets ? *extras.assets : embedded;

  // Without its bridge or its window the host is of no use: these end the
  // process through the crash handler, which leaves a panic record.
  auto server = bridge::start_server(io, {assets, files, dispatcher, sockets, &routes});
  if (!server) panic("app.bridge_failed " + server.error().text());
  auto work = boost::asio::make_work_guard(io);
  // A terminal hang-up ends the host like a quit, recording finished first.
  boost::asio::signal_set signals(io, SIGINT, SIGTERM, SIGHUP);
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (!ec) lifecycle.exit_procedure();
  });
  std::vector<std::jthread> network;
  network.reserve(kNetworkThreads);
  for (int i = 0; i < kNetworkThreads; ++i) {
    network.emplace_back([&io] {
      start_host_thread("vorn-bridge");
      io.run();
    });
  }

  if (auto created =
          shell->create_main_window((*server)->page_url(), (*server)->page_url("?window=floating"),
                                    [&lifecycle] { lifecycle.exit_procedure(); });
      !created) {
    panic("app.main_window_failed " + created.error().text());
  }
  // A headless page is opened by someone else, who needs its address; it is
  // printed once the windows exist, so that commands find them.
  if (headless || print_address) {
    std::printf("vorn listening on %s\n", (*server)->page_url().c_str());
    std::fflush(stdout);
  }
  second_start.answer_with([&lifecycle] { (void)lifecycle.show_main(); });
  lifecycle.start_show_fallback(kShowFallback);
  shell->run_event_loop();
  second_start.answer_with(nullptr);

  // Ending already, the recording finished: a termination request during the
  // teardown must not cut it short and turn a clean end into a killed one.
  signals.clear();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_IGN);
  (*server)->stop();
  work.reset();
  io.stop();
  network.clear();
  blocking_pool.join();
  return 0;
}

}  // namespace

int run(int argc, char** argv, HostExtras extras) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const CommandLine line = parse_command_line(arguments);
  if (const auto answered = answer_command_line(line)) return *answered;
  const bool headless = line.headless || !has_display();
  if (!headless) shell::default_webkit_environment();
  return run_host(headless, line.print_address, std::move(extras));
}

}  // namespace vorn
