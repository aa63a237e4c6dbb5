// The check that stored JSON blobs (settings, app state) are objects. The host
// keeps their text as given and never builds a document from it.
#pragma once

#include <string_view>

namespace vorn {

// Whether `text` is exactly one valid JSON object (whitespace around it
// allowed, nothing else).
bool is_json_object_text(std::string_view text) noexcept;

}  // namespace vorn
