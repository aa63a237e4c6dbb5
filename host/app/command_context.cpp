/*
 * Gives command bodies typed access to the arguments of one call. JSON lookups go through find(),
 * which turns a missing key and an explicit null into the same null pointer; channels come from
 * their own map. Accessors for required values dereference that pointer unchecked, so the
 * arguments must have passed the command's specs first.
 */
#include "app/command.h"

#include <cmath>

namespace vorn {

namespace {

// A function-local static, so json() can return a reference that stays valid when the argument is
// absent.
const Json& null_json() {
  static const Json kNull;
  return kNull;
}

// JSON such as 1e3 is parsed as a float even though it is a whole number; this yields 1000. The
// cast would drop a fraction and is undefined for negative or too large values, so those must be
// ruled out beforehand.
std::uint64_t as_uint(const Json& value) {
  if (value.is_number_float()) return static_cast<std::uint64_t>(value.get<double>());
  return value.get<std::uint64_t>();
}

}  // namespace

// Only the services are held by reference and must outlive the context; the rest is moved in and
// owned.
CommandContext::CommandContext(const Services& services, Json args, ChannelMap channels,
                               RawInput raw)
    : services_(services),
      args_(std::move(args)),
      channels_(std::move(channels)),
      raw_(std::move(raw)) {}

const Json* CommandContext::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  const auto found = args_.find(key);
  if (found == args_.end() || found->is_null()) return nullptr;
  return &*found;
}

std::string CommandContext::string(std::string_view key) const {
  return find(key)->get<std::string>();
}

// An empty string counts as present: "" gives an engaged optional, null gives nullopt.
std::optional<std::string> CommandContext::optional_string(std::string_view key) const {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  return value->get<std::string>();
}

bool CommandContext::boolean(std::string_view key) const { return find(key)->get<bool>(); }

std::optional<bool> CommandContext::optional_boolean(std::string_view key) const {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  return value->get<bool>();
}

std::uint64_t CommandContext::uint(std::string_view key) const { return as_uint(*find(key)); }

std::optional<std::uint64_t> CommandContext::optional_uint(std::string_view key) const {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  return as_uint(*value);
}

double CommandContext::number(std::string_view key) const { return find(key)->get<double>(); }

std::vector<std::string> CommandContext::strings(std::string_view key) const {
  return find(key)->get<std::vector<std::string>>();
}

std::vector<std::pair<std::string, std::string>> CommandContext::string_pairs(
    std::string_view key) const {
  std::vector<std::pair<std::string, std::string>> pairs;
  // Indexing a const array does not check bounds, so each entry must already be known to hold two
  // strings.
  for (const Json& pair : *find(key)) {
    pairs.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return pairs;
}

// The reference points into this context's arguments or at the shared null, so it must not be kept
// beyond the context.
const Json& CommandContext::json(std::string_view key) const {
  const Json* value = find(key);
  return value ? *value : null_json();
}

std::shared_ptr<OutputChannel> CommandContext::channel(std::string_view key) const {
  const auto found = channels_.find(key);
  return found == channels_.end() ? nullptr : found->second;
}

}  // namespace vorn
