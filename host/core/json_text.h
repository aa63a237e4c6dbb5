// JSON from outside the host (request bodies, files in the vault and the data
// folder, answers from the network) is read only through these, which refuse
// nesting deeper than any format we read, before a document is built: a deep
// document would overflow the stack wherever it is later copied, compared or
// written out.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorn {

inline constexpr std::size_t kMaxJsonDepth = 256;

// Whether no array or object in `text` lies deeper than `max_depth` levels
// (a top-level object is level 1). Looks only at brackets outside strings,
// so it also holds for text that is not valid JSON.
bool json_depth_within(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// The document, or nullopt when `text` is not exactly one JSON value or is
// nested too deep.
std::optional<nlohmann::json> parse_json(std::string_view text);
// The same, keeping members in the order they appear.
std::optional<nlohmann::ordered_json> parse_ordered_json(std::string_view text);

// Whether `text` is exactly one valid JSON object within the depth limit
// (whitespace around it allowed, nothing else). Builds no document: the
// stored blobs the host keeps as text (settings, app state) are checked
// with it.
bool is_json_object_text(std::string_view text) noexcept;

}  // namespace vorn
