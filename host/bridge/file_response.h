#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "bridge/invoke.h"

namespace vorn::bridge {

// The answer to a GET of a registered local file: the whole file, or the one
// range a "Range" header asks for (at most 4 MiB of it at a time).
InvokeResponse file_response(const std::filesystem::path& path,
                             std::optional<std::string_view> range_header);

}  // namespace vorn::bridge
