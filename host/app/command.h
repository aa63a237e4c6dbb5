// A command of the bridge: its name, the arguments it takes, how its body
// runs, and the body itself. The command table is a list of these.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/header_text.h"
#include "core/error.h"
#include "core/output_channel.h"

namespace vorn {

// Results keep their members in the order the bodies put them, which is the
// order the protocol documents (people read these answers too).
using Json = nlohmann::ordered_json;

enum class ArgType {
  string,
  optional_string,  // string, null or absent
  boolean,
  optional_boolean,  // bool, null or absent
  uint,              // non-negative integer
  optional_uint,
  number,  // any finite number
  string_array,
  string_pairs,  // array of [string, string]
  object,
  expectation,   // null, or an object whose member `content` is a string
  export_items,  // array of objects with string members `path` and `name`
  any,           // any JSON value
  channel,       // {"socket": string, "id": u32}, resolved to an open channel
};

struct ArgSpec {
  std::string_view key;
  ArgType type;
};

enum class RunMode {
  direct,    // in the handler: short work, or a hand-off to a thread of the owning subsystem
  blocking,  // one task on the blocking worker pool
  // Blocking, one at a time with the other serial commands, in the order the
  // bridge received them: a stop sent right after a start runs after it.
  serial,
};

enum class HeaderKind {
  name,   // percent-encoded UTF-8 text, decoded before the body sees it
  plain,  // taken as sent; must be printable ASCII
  loose,  // taken when printable ASCII, otherwise left out for the body's default
};

struct RawHeaderSpec {
  std::string_view name;  // lower case
  HeaderKind kind;
  bool required;
};

// Raw-body commands take their payload as bytes and their parameters as
// headers; everything here is checked before the body is read.
struct RawSpec {
  std::vector<RawHeaderSpec> headers;
  std::uint64_t max_body_bytes;
  std::string_view bad_header_code;  // a required header missing, or one that does not decode
  std::string_view bad_body_code;    // a body that is not raw bytes
  std::string_view too_large_code;
  bridge::HeaderCharset charset = bridge::HeaderCharset::visible;
  std::size_t max_header_bytes = 0;  // before decoding; 0 for no limit of our own
};

struct RawInput {
  std::map<std::string, std::string, std::less<>> headers;  // decoded; absent optional ones missing
  std::string body;
};

// A "bytes" result travels as raw bytes instead of JSON.
struct Bytes {
  std::string data;
};

using Payload = std::variant<Json, Bytes>;

class CommandContext;
struct Services;
using CommandBody = std::function<Result<Payload>(const CommandContext&)>;

struct CommandSpec {
  std::string_view name;
  std::vector<ArgSpec> args;
  RunMode mode;
  CommandBody body;
  std::optional<RawSpec> raw;
  // What the command answers when its body throws or its task is lost.
  std::string_view task_failed_code = "io.task_failed";
};

using ChannelMap = std::map<std::string, std::shared_ptr<OutputChannel>, std::less<>>;

// The arguments of one call, already checked against the command's specs, so
// the accessors only read; and the process's services, which bodies reach
// through services().
class CommandContext {
 public:
  CommandContext(const Services& services, Json args, ChannelMap channels, RawInput raw);

  const Services& services() const { return services_; }

  std::string string(std::string_view key) const;
  std::optional<std::string> optional_string(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> optional_boolean(std::string_view key) const;
  std::uint64_t uint(std::string_view key) const;
  std::optional<std::uint64_t> optional_uint(std::string_view key) const;
  double number(std::string_view key) const;
  std::vector<std::string> strings(std::string_view key) const;
  std::vector<std::pair<std::string, std::string>> string_pairs(std::string_view key) const;
  const Json& json(std::string_view key) const;
  std::shared_ptr<OutputChannel> channel(std::string_view key) const;
  const RawInput& raw() const { return raw_; }

 private:
  const Json* find(std::string_view key) const;

  const Services& services_;
  Json args_;
  ChannelMap channels_;
  RawInput raw_;
};

}  // namespace vorn
