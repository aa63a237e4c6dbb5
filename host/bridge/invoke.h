// The seam between the transport and the command dispatcher: the transport
// hands over a request head, learns how much body it may read, then hands
// over the body and writes back whatever answer comes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vorn::bridge {

// The largest JSON argument body an invoke may carry.
inline constexpr std::uint64_t kMaxJsonBody = 64ull * 1024 * 1024;

struct InvokeHead {
  std::string command;
  std::string media_type;  // lower-case, without parameters; empty when absent
  std::map<std::string, std::string, std::less<>> headers;  // x-vorn-*/x-ear-*, lower-case names
  std::optional<std::uint64_t> content_length;
};

struct InvokeResponse {
  unsigned status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // beyond the content type
};

InvokeResponse json_response(std::string json_text);
InvokeResponse bytes_response(std::string bytes);
InvokeResponse text_response(unsigned status, std::string text);

using InvokeDone = std::function<void(InvokeResponse)>;

class PreparedInvoke {
 public:
  virtual ~PreparedInvoke() = default;
  virtual std::uint64_t body_limit() const = 0;
  // The answer when the body turns out to be longer than body_limit().
  virtual InvokeResponse too_large() const = 0;
  // Runs the command on `body`; `done` is called exactly once, from any thread.
  virtual void run(std::string body, InvokeDone done) = 0;
};

// Either an answer given from the head alone, or a command ready for its body.
using Admission = std::variant<InvokeResponse, std::unique_ptr<PreparedInvoke>>;

class InvokeHandler {
 public:
  virtual ~InvokeHandler() = default;
  virtual Admission admit(InvokeHead head) = 0;
};

}  // namespace vorn::bridge
