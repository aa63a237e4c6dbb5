// Masks credentials in text bound for the log or a panic record, so that no
// key, token or password reaches the disk.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

inline constexpr std::string_view kRedactionMask = "***";

// Four passes, in order: authorization schemes, key–value pairs, published
// provider key formats, then any long token-like run.
std::string redact(std::string_view text);

}  // namespace vorn
