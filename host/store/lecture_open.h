// Creates the directory of a new lecture under .vorn/recordings.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace vorn {

// `base` for n = 1, else `base`, a space and n: how a taken lecture name is
// made free again ("2024-03-05 0930 2").
std::string numbered_lecture_name(std::string_view base, int n);

// Creates .vorn/recordings/<base>, or the first free "<base> n" for n up to
// 99, and returns that `dir`. A taken name is never reused, so two lectures
// started in the same minute get separate directories.
Result<std::string> lecture_open(std::string_view vault, std::string_view base);

}  // namespace vorn
