/*
 * Validates a command's JSON arguments by walking its specs in order and stopping at the first one
 * that fails. Each spec's key is looked up, a missing or null value is settled by whether its type
 * is optional, and a present value goes to a per-type shape test. The result is empty on success,
 * otherwise the text of the refusal. Keys that no spec names are ignored, and nothing is converted
 * or changed.
 */
#include "app/arg_check.h"

#include <cmath>
#include <limits>

namespace vorn {

namespace {

bool is_uint(const Json& value) {
  // Unsigned values must be settled first: is_number_integer also holds for them, and one above
  // the int64 range would not survive the signed read below.
  if (value.is_number_unsigned()) return true;
  if (value.is_number_integer()) return value.get<std::int64_t>() >= 0;
  if (!value.is_number_float()) return false;
  // Numbers from the page are doubles; an integral one is an integer.
  const double number = value.get<double>();
  // 3.0 passes, while 3.5, -1.0 and NaN fail. The bound is 2^64 and is exclusive, because the
  // largest uint64 value, 2^64 - 1, has no exact double and would round up to it.
  return std::isfinite(number) && number >= 0 && std::floor(number) == number &&
         number < 18446744073709551616.0;
}

bool is_string_array(const Json& value) {
  if (!value.is_array()) return false;
  for (const Json& item : value) {
    if (!item.is_string()) return false;
  }
  return true;
}

bool is_string_pairs(const Json& value) {
  if (!value.is_array()) return false;
  for (const Json& pair : value) {
    // The size test must come before the indexing, since reading past the end of a const array is
    // undefined.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return false;
    }
  }
  return true;
}

bool has_string_member(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string();
}

// An empty array passes, and members other than the two strings are allowed.
bool is_export_items(const Json& value) {
  if (!value.is_array()) return false;
  for (const Json& item : value) {
    if (!item.is_object() || !has_string_member(item, "path") || !has_string_member(item, "name")) {
      return false;
    }
  }
  return true;
}

bool is_channel(const Json& value) {
  if (!value.is_object() || !has_string_member(value, "socket")) return false;
  const auto id = value.find("id");
  // The comparison as double is exact up to the limit, 4294967295, so 4294967296 is refused.
  return id != value.end() && is_uint(*id) &&
         id->get<double>() <= std::numeric_limits<std::uint32_t>::max();
}

// `any` counts as optional too, so a missing or null value for it is accepted.
bool is_optional(ArgType type) {
  return type == ArgType::optional_string || type == ArgType::optional_boolean ||
         type == ArgType::optional_uint || type == ArgType::expectation || type == ArgType::any;
}

// What a present, non-null value must look like.
bool matches(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::string:
    case ArgType::optional_string:
      return value.is_string();
    case ArgType::boolean:
    case ArgType::optional_boolean:
      return value.is_boolean();
    case ArgType::uint:
    case ArgType::optional_uint:
      return is_uint(value);
    case ArgType::number:
      return value.is_number() && std::isfinite(value.get<double>());
    case ArgType::string_array:
      return is_string_array(value);
    case ArgType::string_pairs:
      return is_string_pairs(value);
    case ArgType::object:
      return value.is_object();
    // Only `content` is examined; other members pass unchecked.
    case ArgType::expectation:
      return value.is_object() && has_string_member(value, "content");
    case ArgType::export_items:
      return is_export_items(value);
    case ArgType::any:
      return true;
    case ArgType::channel:
      return is_channel(value);
  }
  return false;
}

std::string_view expected_text(ArgType type) {
  switch (type) {
    case ArgType::string:
      return "a string";
    case ArgType::optional_string:
      return "a string or null";
    case ArgType::boolean:
      return "a boolean";
    case ArgType::optional_boolean:
      return "a boolean or null";
    case ArgType::uint:
      return "a non-negative integer";
    case ArgType::optional_uint:
      return "a non-negative integer or null";
    case ArgType::number:
      return "a number";
    case ArgType::string_array:
      return "an array of strings";
    case ArgType::string_pairs:
      return "an array of [string, string] pairs";
    case ArgType::object:
      return "an object";
    case ArgType::expectation:
      return "null or an object with a string `content`";
    case ArgType::export_items:
      return "an array of objects with string `path` and `name`";
    case ArgType::any:
      return "any value";
    case ArgType::channel:
      return "a channel";
  }
  return "a value";
}

std::string refusal(std::string_view command, std::string_view key, std::string_view why) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(why);
}

}  // namespace

std::optional<std::string> check_args(std::string_view command, const Json& args,
                                      std::span<const ArgSpec> specs) {
  // This applies even when the specs are empty, so a null body is refused for a command without
  // arguments.
  if (!args.is_object()) {
    return "invalid args for command `" + std::string(command) + "`: expected a JSON object";
  }
  for (const ArgSpec& spec : specs) {
    const auto found = args.find(spec.key);
    // An explicit null is treated like a missing key, so a required string sent as null gets the
    // missing-key message, not the type one.
    const bool absent = found == args.end() || found->is_null();
    if (absent) {
      if (is_optional(spec.type)) continue;
      return refusal(command, spec.key, "missing required key " + std::string(spec.key));
    }
    if (!matches(*found, spec.type)) {
      return refusal(command, spec.key, "expected " + std::string(expected_text(spec.type)));
    }
  }
  return std::nullopt;
}

}  // namespace vorn
