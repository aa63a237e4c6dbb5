// Panic records: when the host fails fatally, a record of the failure is
// written to the crash folder before the process goes down. Three roads lead
// here: a fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL), an
// uncaught exception reaching std::terminate, and an explicit panic().
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace vorn {

inline constexpr std::size_t kMaxPanicMessageChars = 1000;

// Once, on the main thread, after the run record is written. Chains in front
// of the handlers already installed, which still run afterwards. The handler
// runs on the failing thread's signal stack, so every other thread calls
// use_signal_stack() (core/signal_stack.h) when it starts.
void install_crash_handler(const std::filesystem::path& data_dir);

// A fatal failure that the process survives: a command body that threw. It
// is recorded like a panic (the log line and a panic record), and the
// process goes on.
void record_failure(std::string_view message) noexcept;

// Ends the process as a failure at `where`, leaving a panic record.
[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current());

// The panic record: message redacted and cut to 1000 characters ("panic" when empty).
std::string panic_record_json(std::int64_t at, std::string_view message,
                              const std::optional<std::string>& location,
                              const std::optional<std::string>& thread);

// A thread as the record names it: the main thread is "main" unless it was
// renamed; any other thread that still carries the process's name (threads
// inherit it) is unnamed.
std::optional<std::string> thread_label(std::string_view name, bool is_main_thread,
                                        std::string_view process_name);

// "<file>:<line>:<column>", the file from its "host/" folder on, so no
// build machine's paths travel in reports.
std::string format_location(const std::source_location& where);

}  // namespace vorn
