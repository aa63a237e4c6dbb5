#pragma once

#include <string_view>

namespace vorn {

// The version the build was made as ("0.1.0").
std::string_view app_version();

}  // namespace vorn
