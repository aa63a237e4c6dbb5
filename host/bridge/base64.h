#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::bridge {

// Standard base64 with padding (what the page's btoa writes); nullopt for
// anything else.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace vorn::bridge
