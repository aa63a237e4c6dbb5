// Feeds arbitrary request bodies, nested and malformed JSON among them, to the
// argument decoding every command runs before its body: the parse with its
// depth limit and the check against the command's argument specs. Whatever
// the check accepts must then read back the way the bodies read it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/arg_check.h"
#include "core/json_text.h"

namespace {

using vorn::ArgSpec;
using enum vorn::ArgType;

// One argument of every kind, optional and required, in a few shapes the
// table uses.
const std::array<ArgSpec, 14> kAllKinds = {{
    {"s", string},
    {"os", optional_string},
    {"b", boolean},
    {"ob", optional_boolean},
    {"u", uint},
    {"ou", optional_uint},
    {"n", number},
    {"sa", string_array},
    {"sp", string_pairs},
    {"o", object},
    {"e", expectation},
    {"x", export_items},
    {"a", any},
    {"c", channel},
}};

void require(bool condition) {
  if (!condition) std::abort();
}

// What the command bodies do with an accepted argument must not throw.
void read_back(const vorn::Json& args, const ArgSpec& spec) {
  const auto found = args.find(spec.key);
  if (found == args.end() || found->is_null()) return;
  const vorn::Json& value = *found;
  switch (spec.type) {
    case string:
    case optional_string:
      (void)value.get<std::string>();
      break;
    case boolean:
    case optional_boolean:
      (void)value.get<bool>();
      break;
    case uint:
    case optional_uint:
    case number:
      (void)value.get<double>();
      break;
    case string_array:
      for (const auto& item : value) (void)item.get<std::string>();
      break;
    case string_pairs:
      for (const auto& pair : value)
        (void)(pair[0].get<std::string>() + pair[1].get<std::string>());
      break;
    case expectation:
      if (value.is_object()) (void)value.at("content").get<std::string>();
      break;
    case export_items:
      for (const auto& item : value) (void)item.at("path").get<std::string>();
      break;
    case channel:
      (void)value.at("socket").get<std::string>();
      (void)value.at("id").get<double>();
      break;
    case object:
    case any:
      (void)value.dump();
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks which arguments are declared; the rest is the body.
  const std::size_t first = data[0] % kAllKinds.size();
  const std::size_t count = 1 + (data[0] / kAllKinds.size()) % 4;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  std::array<ArgSpec, 4> specs{};
  for (std::size_t i = 0; i < count; ++i)
    specs.at(i) = kAllKinds.at((first + i) % kAllKinds.size());
  const std::span declared(specs.data(), count);

  const auto parsed = vorn::parse_ordered_json(body);
  if (parsed) require(vorn::json_depth_within(body));
  const vorn::Json args = parsed.value_or(vorn::Json());
  try {
    if (vorn::check_args("fuzz", args, declared)) return 0;
    for (const ArgSpec& spec : declared) read_back(args, spec);
  } catch (...) {
    std::abort();  // accepted arguments that a body could not read
  }
  return 0;
}
