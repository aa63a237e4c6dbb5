// Failures as values: every host operation that can fail returns Result<T>,
// whose error holds the exact string that crosses the bridge ("code" or
// "code: detail").
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace vorn {

class Error {
 public:
  explicit Error(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }
  // The leading code, without the ": detail" part.
  std::string_view code() const;

  bool operator==(const Error&) const = default;

 private:
  std::string text_;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string_view code) {
  return std::unexpected(Error(std::string(code)));
}

inline std::unexpected<Error> fail(std::string_view code, std::string_view detail) {
  std::string text(code);
  text += ": ";
  text += detail;
  return std::unexpected(Error(std::move(text)));
}

// The lower-case text of the I/O error kind ("permission denied", "entity not
// found") that details file-system failures.
std::string_view io_error_kind_text(std::error_code ec);

inline std::unexpected<Error> fail(std::string_view code, std::error_code ec) {
  return fail(code, io_error_kind_text(ec));
}

}  // namespace vorn

// Propagates the error of a Result-returning expression and otherwise yields
// its value, keeping call sites flat. It is a GNU statement expression,
// which GCC and Clang (also MinGW's, for a later Windows build) accept; a
// compiler without them would need the value spelled out at each call.
#define VORN_TRY(expr)                                                                  \
  __extension__({                                                                       \
    auto&& vorn_try_result_ = (expr);                                                   \
    if (!vorn_try_result_) return std::unexpected(std::move(vorn_try_result_).error()); \
    std::move(vorn_try_result_).value();                                                \
  })
