// A stack of its own for the fatal-signal handler on each thread. A thread
// that overflowed its stack has no room left for the handler, and without a
// separate stack the kernel kills the process before any panic record or
// log line is written. Every thread that runs host code calls
// use_signal_stack() first thing; the stack lives and dies with the thread.
#pragma once

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

namespace vorn {

namespace signal_stack_detail {

// The handler formats its record in fixed buffers of a few KiB each; this
// leaves it ample room beside the saved register state.
inline constexpr std::size_t kMinStackBytes = std::size_t{64} * 1024;

class ThreadSignalStack {
 public:
  ThreadSignalStack() {
    stack_t current{};
    // A stack set up by someone else on this thread stays in place.
    if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto wanted = std::max(kMinStackBytes, static_cast<std::size_t>(SIGSTKSZ));
    const std::size_t usable = (wanted + page - 1) / page * page;
    void* mapping = ::mmap(nullptr, usable + page, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return;
    // A guard page below, so a handler that ran out of room faults instead
    // of writing over whatever lies next to its stack.
    ::mprotect(mapping, page, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + page;
    stack.ss_size = usable;
    if (::sigaltstack(&stack, nullptr) != 0) {
      ::munmap(mapping, usable + page);
      return;
    }
    mapping_ = mapping;
    mapping_bytes_ = usable + page;
  }

  ~ThreadSignalStack() {
    if (mapping_ == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    if (::sigaltstack(&off, nullptr) == 0) ::munmap(mapping_, mapping_bytes_);
  }

  ThreadSignalStack(const ThreadSignalStack&) = delete;
  ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

 private:
  void* mapping_ = nullptr;
  std::size_t mapping_bytes_ = 0;
};

}  // namespace signal_stack_detail

// Gives the calling thread its signal stack, once; later calls do nothing.
inline void use_signal_stack() { thread_local signal_stack_detail::ThreadSignalStack stack; }

}  // namespace vorn
