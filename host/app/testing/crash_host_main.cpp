// The host with three more commands, for the crash test only:
//   test_throw {}                  a blocking body that throws
//   test_crash {how, on}           runs on a bridge thread
//   test_crash_blocking {how, on}  runs on a blocking pool thread
// and ends the process in the way `how` names: "segv", "abort",
// "terminate", "panic" or "overflow" (recursion until the stack is gone).
// `on` says where:
//   "thread" (or absent)  a new thread named "vorn-test-crash", started as
//                         the host starts its own threads
//   "here"                the thread that runs the command
//   "main"                the main thread, which SIGUSR2 takes out of its
//                         event loop ("overflow" only)
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/crash_handler.h"
#include "app/run.h"
#include "core/signal_stack.h"

namespace {

using vorn::CommandContext;
using vorn::Json;
using vorn::Payload;
using vorn::Result;

// Opaque to the optimiser, so the store below is a real fault rather than a
// trap instruction the compiler put in its place.
volatile std::uintptr_t g_no_address = 0;
// Never set: it keeps the recursion below from looking endless to the compiler.
volatile bool g_stop_recursion = false;
pthread_t g_main_thread;

// Every level keeps a kilobyte of its own and touches all of it, so the
// stack runs out on its guard page after a few thousand levels.
[[gnu::noinline]] std::uint64_t recurse(std::uint64_t depth) {
  std::array<volatile char, 1024> frame{};
  frame[depth % frame.size()] = static_cast<char>(depth);
  if (g_stop_recursion) return depth;
  return recurse(depth + 1) + frame[0];
}

void crash(const std::string& how) {
  if (how == "segv") {
    *reinterpret_cast<volatile int*>(g_no_address) = 1;
  } else if (how == "abort") {
    std::abort();
  } else if (how == "terminate") {
    // Leaving a thread by an exception ends in std::terminate.
    throw std::runtime_error("test crash Authorization: Bearer abcdefgh12345678");
  } else if (how == "panic") {
    vorn::panic("test panic password=hunter22");
  } else if (how == "overflow") {
    recurse(0);
  }
}

void overflow_main_thread(int /*signal*/) { recurse(0); }

bool known_how(const std::string& how) {
  return how == "segv" || how == "abort" || how == "terminate" || how == "panic" ||
         how == "overflow";
}

Result<Payload> test_crash(const CommandContext& c) {
  const std::string how = c.string("how");
  const std::string on = c.optional_string("on").value_or("thread");
  if (!known_how(how) || (on == "main" && how != "overflow")) return vorn::fail("test.bad_how");
  if (on == "here") {
    crash(how);
  } else if (on == "main") {
    pthread_kill(g_main_thread, SIGUSR2);
    // No answer may leave before the process is gone.
    std::this_thread::sleep_for(std::chrono::minutes(1));
  } else if (on == "thread") {
    std::thread([how] {
      vorn::use_signal_stack();
      pthread_setname_np(pthread_self(), "vorn-test-crash");
      crash(how);
    }).join();
  } else {
    return vorn::fail("test.bad_on");
  }
  return Json(nullptr);
}

// A body that fails fatally without taking the process with it.
Result<Payload> test_throw(const CommandContext&) {
  throw std::runtime_error("test failure token=abcdef123456");
}

// A main thread allowed an unlimited stack would take all memory before it
// overflowed; 8 MiB is the usual default.
void bound_main_stack() {
  constexpr rlim_t kStackBytes = rlim_t{8} * 1024 * 1024;
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur <= kStackBytes) return;
  limit.rlim_cur = kStackBytes;
  setrlimit(RLIMIT_STACK, &limit);
}

}  // namespace

int main(int argc, char** argv) {
  // Deliberate crashes leave no core files behind.
  prctl(PR_SET_DUMPABLE, 0);
  bound_main_stack();
  g_main_thread = pthread_self();
  // Runs on the main thread's own stack (no SA_ONSTACK), which it fills.
  struct sigaction overflow {};
  overflow.sa_handler = overflow_main_thread;
  sigemptyset(&overflow.sa_mask);
  sigaction(SIGUSR2, &overflow, nullptr);
  const std::vector<vorn::ArgSpec> args = {{"how", vorn::ArgType::string},
                                           {"on", vorn::ArgType::optional_string}};
  return vorn::run(argc, argv,
                   {.commands = {{"test_crash", args, vorn::RunMode::direct, test_crash},
                                 {"test_crash_blocking", args, vorn::RunMode::blocking, test_crash},
                                 {"test_throw", {}, vorn::RunMode::blocking, test_throw}}});
}
