// The marker-and-hash scheme that tells a generated document nobody edited
// from one the user changed: the host adds "vorn-generated: true" and
// "vorn-hash: <16 hex digits>" to the document's front matter, where the hash
// covers the text in a form that ignores line-end style and trailing blanks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// 64-bit FNV-1a over the bytes.
std::uint64_t fnv1a64(std::string_view bytes);
// 16 lower-case hexadecimal digits, zero-padded.
std::string hex16(std::uint64_t value);

// CR LF and lone CR become LF, trailing Unicode white space is removed from
// every line and then from the whole text.
std::string normalise_generated(std::string_view text);

// The document to store for `content`: marker and hash lines added to its
// front matter, or a front matter of their own put in front of it.
std::string mark_generated(std::string_view content);

// Whether `existing` may be replaced by a newer generation of `content`: it
// carries a marker whose hash still matches, or, without a marker, it equals
// `content` once normalised.
bool is_untouched_generated(std::string_view existing, std::string_view content);

}  // namespace vorn
