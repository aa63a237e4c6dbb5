// The host with one more command, for the crash test only:
//   test_crash {how: "segv" | "abort" | "terminate" | "panic"}
// ends the process that way, on a thread named "vorn-test-crash".
#include <pthread.h>
#include <sys/prctl.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/crash_handler.h"
#include "app/run.h"

namespace {

using vorn::CommandContext;
using vorn::Json;
using vorn::Payload;
using vorn::Result;

// Opaque to the optimiser, so the store below is a real fault rather than a
// trap instruction the compiler put in its place.
volatile std::uintptr_t g_no_address = 0;

void crash(const std::string& how) {
  pthread_setname_np(pthread_self(), "vorn-test-crash");
  if (how == "segv") {
    *reinterpret_cast<volatile int*>(g_no_address) = 1;
  } else if (how == "abort") {
    std::abort();
  } else if (how == "terminate") {
    // Leaving a thread by an exception ends in std::terminate.
    throw std::runtime_error("test crash Authorization: Bearer abcdefgh12345678");
  } else if (how == "panic") {
    vorn::panic("test panic password=hunter22");
  }
}

Result<Payload> test_crash(const CommandContext& c) {
  const std::string how = c.string("how");
  if (how != "segv" && how != "abort" && how != "terminate" && how != "panic") {
    return vorn::fail("test.bad_how");
  }
  std::thread(crash, how).join();
  return Json(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // Deliberate crashes leave no core files behind.
  prctl(PR_SET_DUMPABLE, 0);
  return vorn::run(
      argc, argv,
      {{"test_crash", {{"how", vorn::ArgType::string}}, vorn::RunMode::direct, test_crash}});
}
