// The per-run bridge token: 256 random bits, compared in constant time.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace vorn::bridge {

// 64 lower-case hex digits from the kernel's random source.
Result<std::string> generate_token();

bool tokens_equal(std::string_view expected, std::string_view offered);

}  // namespace vorn::bridge
