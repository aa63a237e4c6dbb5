/*
 * Leaves a JSON record and a log line when the process dies. Failures arrive by two routes:
 * panic() and on_terminate use ordinary code that may allocate, while on_fatal_signal uses fixed
 * buffers and system calls. Both routes claim g_recorded before writing, so the SIGABRT that ends
 * a panic adds no second record. install_crash_handler must run first, as it sets the target
 * folders and keeps the earlier handlers, to which control passes once the record is written.
 */
#include "app/crash_handler.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/crash_records.h"
#include "core/fd_io.h"
#include "core/log.h"
#include "core/log_files.h"
#include "core/log_line.h"
#include "core/log_redaction.h"
#include "core/signal_stack.h"
#include "core/utf8.h"

namespace vorn {

namespace {

namespace fs = std::filesystem;

// Where the records go, fixed at installation so the signal handler only
// reads prepared memory.
struct CrashTarget {
  fs::path crash_dir;
  fs::path logs_dir;
  // Taken from the installing thread. New threads inherit their creator's name, so a thread that
  // still carries this one was never named.
  std::string process_name;
};

struct FatalSignal {
  int number;
  std::string_view name;
  std::string_view text;
};

// The position in this table is also the index into g_previous_actions.
const std::array<FatalSignal, 5> kFatalSignals{{
    {SIGSEGV, "SIGSEGV", "invalid memory access"},
    {SIGABRT, "SIGABRT", "aborted"},
    {SIGBUS, "SIGBUS", "bus error"},
    {SIGFPE, "SIGFPE", "arithmetic error"},
    {SIGILL, "SIGILL", "illegal instruction"},
}};

// Null until installation; nothing is written to the crash folder while it is.
std::atomic<const CrashTarget*> g_target = nullptr;
std::array<struct sigaction, kFatalSignals.size()> g_previous_actions{};
std::terminate_handler g_previous_terminate = nullptr;
// One panic record per process: the abort that follows a terminate or a
// panic() must not write a second one.
std::atomic<bool> g_recorded = false;
// The thread inside the signal handler, so a second failing thread waits
// and a failure inside the handler itself goes straight on.
std::atomic<pid_t> g_handling_thread = 0;

// On Linux the main thread's id equals the process id, which is how callers recognise it.
pid_t current_thread_id() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

std::string current_thread_name() {
  // The kernel keeps names to 16 bytes with the final NUL, so longer ones arrive cut.
  std::array<char, 16> name{};
  ::prctl(PR_GET_NAME, name.data());
  return name.data();
}

// Returns a view so that the signal handler can use it without allocating; the buffers behind the
// arguments must outlive it. For a process named "app", its main thread gives "main", an unnamed
// worker gives nothing and a worker named "net" gives "net".
std::optional<std::string_view> thread_label_view(std::string_view name, bool is_main_thread,
                                                  std::string_view process_name) {
  if (is_main_thread) return name.empty() || name == process_name ? "main" : name;
  if (name.empty() || name == process_name) return std::nullopt;
  return name;
}

// Text built in a fixed buffer: the signal handler may not allocate.
class FixedText {
 public:
  void add(std::string_view text) {
    for (const char c : text) put(c);
  }
  // Collects digits from the lowest up and puts them out in reverse: 7 with two digits is stored
  // as '7', '0' and written "07". Twenty places hold the largest 64-bit value, and the do loop
  // makes zero one digit.
  void add_number(std::uint64_t value, int min_digits = 1) {
    std::array<char, 20> digits{};
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 && count < 20);
    while (count < min_digits && count < 20) digits[count++] = '0';
    while (count > 0) put(digits[--count]);
  }
  void add_hex(std::uintptr_t value) {
    add("0x");
    bool started = false;
    for (int shift = static_cast<int>(sizeof value * 8) - 4; shift >= 0; shift -= 4) {
      const auto nibble = static_cast<unsigned>((value >> shift) & 0xF);
      // Drops leading zeros but keeps the last digit, so 0 gives "0x0" and 0x1f0 keeps its final
      // zero.
      if (nibble == 0 && !started && shift != 0) continue;
      started = true;
      put("0123456789abcdef"[nibble]);
    }
  }
  // Anything but printable ASCII becomes "?": the text stays valid JSON
  // and valid UTF-8 whatever bytes a thread name holds.
  void add_json_string(std::string_view text) {
    put('"');
    for (const char c : text) {
      if (c == '"' || c == '\\') put('\\');
      put(c >= 0x20 && c < 0x7F ? c : '?');
    }
    put('"');
  }
  std::string_view view() const { return {buffer_.data(), size_}; }
  const char* c_str() const { return buffer_.data(); }  // the buffer keeps a final NUL
  bool complete() const { return !overflowed_; }

 private:
  void put(char c) {
    // The last byte is never written, so the zero from the initialiser ends the string; 4351
    // characters fit.
    if (size_ + 1 < buffer_.size()) {
      buffer_[size_++] = c;
    } else {
      overflowed_ = true;
    }
  }

  std::array<char, 4352> buffer_{};
  std::size_t size_ = 0;
  bool overflowed_ = false;
};

// "YYYY-MM-DD" of a Unix time; pure arithmetic, safe in a signal handler.
void add_date(FixedText& text, const std::chrono::sys_days day) {
  const std::chrono::year_month_day date(day);
  text.add_number(static_cast<std::uint64_t>(static_cast<int>(date.year())), 4);
  text.add("-");
  text.add_number(static_cast<unsigned>(date.month()), 2);
  text.add("-");
  text.add_number(static_cast<unsigned>(date.day()), 2);
}

// Uses UTC for both the file's date and the time stamp. At 3725 seconds after midnight the
// divisions give 1, 2 and 5, written as 01:02:05.
void append_signal_log_line(const CrashTarget& target, std::int64_t now_ms) {
  const std::chrono::sys_seconds now{std::chrono::seconds(now_ms / 1000)};
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const auto since_midnight = static_cast<std::uint64_t>((now - day).count());
  FixedText path;
  path.add(target.logs_dir.native());
  path.add("/vorn-");
  add_date(path, day);
  path.add(".log");
  FixedText line;
  add_date(line, day);
  line.add("T");
  line.add_number(since_midnight / 3600, 2);
  line.add(":");
  line.add_number(since_midnight / 60 % 60, 2);
  line.add(":");
  line.add_number(since_midnight % 60, 2);
  line.add("Z ERROR app.panic at=?\n");
  // A cut path would name a different file, so nothing is written.
  if (!path.complete()) return;
  ::mkdir(target.logs_dir.c_str(), 0755);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)write_all(fd, line.view());
  ::close(fd);
}

// The atomic write of the store, with system calls only: temporary file,
// fsync, rename, fsync of the folder.
void write_signal_record(const CrashTarget& target, std::int64_t now_ms, std::string_view json) {
  FixedText final_path;
  final_path.add(target.crash_dir.native());
  final_path.add("/panic-");
  final_path.add_number(static_cast<std::uint64_t>(now_ms));
  final_path.add(".json");
  FixedText temporary_path;
  temporary_path.add(final_path.view());
  temporary_path.add(".tmp-");
  // The process id keeps two processes from writing to the same temporary file.
  temporary_path.add_number(static_cast<std::uint64_t>(::getpid()));
  if (!temporary_path.complete()) return;
  ::mkdir(target.crash_dir.c_str(), 0755);
  const int fd = ::open(temporary_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // write_all gives a true value on failure, hence the negation. The data must reach the disk
  // before the rename, or a power loss could leave the final name on an incomplete record.
  const bool written = !write_all(fd, json) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(temporary_path.c_str(), final_path.c_str()) != 0) {
    ::unlink(temporary_path.c_str());
    return;
  }
  // Makes the rename itself durable. A failure here is ignored because the record already stands
  // under its final name.
  const int dir = ::open(target.crash_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void record_signal(const FatalSignal& fatal, const siginfo_t* info) {
  const CrashTarget* target = g_target.load();
  if (target == nullptr) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t now_ms = now.tv_sec * 1000 + now.tv_nsec / 1'000'000;

  // A fixed text and an address carry nothing to redact.
  FixedText message;
  message.add(fatal.name);
  message.add(": ");
  message.add(fatal.text);
  // A positive si_code means the kernel raised the signal for a fault, so si_addr holds an
  // address, as in "SIGSEGV: invalid memory access at 0x10". For a sent signal that field has no
  // such meaning.
  if (info != nullptr && info->si_code > 0 && fatal.number != SIGABRT) {
    message.add(" at ");
    message.add_hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
  }
  std::array<char, 16> name{};
  ::prctl(PR_GET_NAME, name.data());
  const auto thread =
      thread_label_view(name.data(), current_thread_id() == ::getpid(), target->process_name);

  FixedText record;
  record.add(R"({"kind":"crash","source":"native","at":)");
  record.add_number(static_cast<std::uint64_t>(now_ms));
  record.add(R"(,"message":)");
  record.add_json_string(message.view());
  record.add(R"(,"location":null,"thread":)");
  if (thread) {
    record.add_json_string(*thread);
  } else {
    record.add("null");
  }
  record.add("}");
  // The two writes are independent: if the log cannot be opened, the record is still attempted.
  append_signal_log_line(*target, now_ms);
  write_signal_record(*target, now_ms, record.view());
}

// Puts the earlier handler back and lets it act: a fault repeats when the
// handler returns; a signal that was sent (abort, kill) is sent again.
void hand_over(std::size_t index, const siginfo_t* info) {
  const int number = kFatalSignals[index].number;
  ::sigaction(number, &g_previous_actions[index], nullptr);
  // The signal is blocked while its handler runs, so the raised one waits and reaches the earlier
  // handler after on_fatal_signal returns.
  if (info == nullptr || info->si_code <= 0) ::raise(number);
}

void on_fatal_signal(int number, siginfo_t* info, void* /*context*/) {
  // The calls below change errno, which the interrupted code may still read if an earlier handler
  // lets it continue.
  const int saved_errno = errno;
  std::size_t index = 0;
  while (index < kFatalSignals.size() && kFatalSignals[index].number != number) ++index;
  if (index == kFatalSignals.size()) return;
  const pid_t self = current_thread_id();
  pid_t holder = 0;
  // A failed exchange loads the current owner into holder. Zero means this thread takes the slot
  // and may record; another id means wait; its own id means the handler itself failed, and it goes
  // straight to hand_over. The slot is not released afterwards.
  if (g_handling_thread.compare_exchange_strong(holder, self)) {
    if (!g_recorded.exchange(true)) record_signal(kFatalSignals[index], info);
  } else if (holder != self) {
    // Another thread is writing its record and will end the process.
    timespec wait{.tv_sec = 2, .tv_nsec = 0};
    // An interrupted sleep writes the remaining time back into wait, so the loop does not start
    // the two seconds again.
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
  }
  hand_over(index, info);
  errno = saved_errno;
}

// Allocates, so it belongs to the panic path and not to the signal handler.
std::optional<std::string> current_thread_label() {
  const CrashTarget* target = g_target.load();
  const std::string name = current_thread_name();
  const auto label = thread_label_view(name, current_thread_id() == ::getpid(),
                                       target != nullptr ? target->process_name : "");
  if (!label) return std::nullopt;
  return std::string(*label);
}

// Rethrowing is the way to reach the exception's type. Anything not derived from std::exception
// gives an empty text, which panic_record_json replaces with "panic".
std::string current_exception_text() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return "";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "";
  }
}

// Leaves g_recorded to its callers. The log line carries the location but not the message, which
// goes into the record alone.
void record_panic(std::string_view message, const std::optional<std::string>& location) noexcept {
  try {
    const std::int64_t at = unix_now_ms();
    const std::string record = panic_record_json(at, message, location, current_thread_label());
    log_error("app.panic at=" + location.value_or("?"));
    if (const CrashTarget* target = g_target.load()) {
      write_crash_record(target->crash_dir, "panic", at, record);
    }
  } catch (...) {  // NOLINT(bugprone-empty-catch): the process is going down either way
  }
}

// The earlier terminate handler normally aborts. That raises SIGABRT, and on_fatal_signal then
// finds g_recorded set and just hands over.
[[noreturn]] void on_terminate() {
  if (!g_recorded.exchange(true)) record_panic(current_exception_text(), std::nullopt);
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

void install_once(const fs::path& data_dir) {
  // Never freed: a failing thread may read it until the very end.
  g_target.store(new CrashTarget{crash_dir(data_dir), logs_dir(data_dir), current_thread_name()});
  // A thread that has overflowed its stack has no room left for a handler; SA_ONSTACK below runs
  // it on the alternate one.
  use_signal_stack();
  // Saves all earlier actions before replacing the first, so hand_over finds a full table even if
  // a signal arrives during the second loop.
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    ::sigaction(kFatalSignals[i].number, nullptr, &g_previous_actions[i]);
  }
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  // With an empty mask a different fatal signal can interrupt the handler, which is how
  // on_fatal_signal can meet its own thread id in the slot.
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (const FatalSignal& fatal : kFatalSignals) ::sigaction(fatal.number, &action, nullptr);
  g_previous_terminate = std::set_terminate(on_terminate);
}

}  // namespace

// Later calls change nothing, even with another directory.
void install_crash_handler(const fs::path& data_dir) {
  static std::once_flag once;
  std::call_once(once, [&data_dir] { install_once(data_dir); });
}

// Returns to the caller and does not claim g_recorded, so a later crash still gets its own record.
void record_failure(std::string_view message) noexcept { record_panic(message, std::nullopt); }

// Claims the record before aborting, so the handler for SIGABRT skips its less detailed one, which
// has no location.
void panic(std::string_view message, std::source_location where) {
  if (!g_recorded.exchange(true)) record_panic(message, format_location(where));
  std::abort();
}

std::string panic_record_json(std::int64_t at, std::string_view message,
                              const std::optional<std::string>& location,
                              const std::optional<std::string>& thread) {
  // Redaction comes before the cut to kMaxPanicMessageChars, because a secret cut in two might no
  // longer be recognised.
  const std::string redacted = redact(utf8_lossy(message.empty() ? "panic" : message));
  nlohmann::ordered_json record{{"kind", "crash"},
                                {"source", "native"},
                                {"at", at},
                                {"message", first_chars(redacted, kMaxPanicMessageChars)},
                                {"location", nullptr},
                                {"thread", nullptr}};
  if (location) record["location"] = utf8_lossy(*location);
  if (thread) record["thread"] = utf8_lossy(*thread);
  return record.dump();
}

std::optional<std::string> thread_label(std::string_view name, bool is_main_thread,
                                        std::string_view process_name) {
  const auto label = thread_label_view(name, is_main_thread, process_name);
  if (!label) return std::nullopt;
  return std::string(*label);
}

std::string format_location(const std::source_location& where) {
  std::string_view file = where.file_name();
  if (const auto host = file.rfind("/host/"); host != std::string_view::npos) {
    file.remove_prefix(host + 1);
  }
  return std::string(file) + ":" + std::to_string(where.line()) + ":" +
         std::to_string(where.column());
}

}  // namespace vorn
