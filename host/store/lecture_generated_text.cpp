/*
 * Adds a marker and a hash to the front matter of a generated text, and later uses them to tell
 * whether somebody changed it. Marking inserts the marker line, hashes the normalised result and
 * then inserts the hash line; checking takes the hash line out again and repeats the hash. Both
 * sides must normalise in the same way, so a change to the normalisation or the hash makes files
 * already written look edited. Differences in line ends and trailing white space are ignored.
 */
#include "store/lecture_generated_text.h"

#include <array>
#include <optional>

namespace vorn {

namespace {

constexpr std::string_view kMarkerLine = "vorn-generated: true\n";
// Shorter than the line that is written, so a lookup finds the marker whatever value follows the
// colon.
constexpr std::string_view kMarkerKey = "vorn-generated:";
constexpr std::string_view kHashKey = "vorn-hash:";
constexpr std::string_view kFence = "---";

struct Line {
  std::size_t begin;  // offset of the first byte
  std::size_t end;    // offset after the line feed, or the text's end
};

// The line that starts at `begin`.
Line line_at(std::string_view text, std::size_t begin) {
  const std::size_t feed = text.find('\n', begin);
  return {begin, feed == std::string_view::npos ? text.size() : feed + 1};
}

// Drops one LF and then one CR, so the same line compares equal with either line end.
std::string_view body_of(std::string_view text, Line line) {
  std::string_view body = text.substr(line.begin, line.end - line.begin);
  if (body.ends_with('\n')) body.remove_suffix(1);
  if (body.ends_with('\r')) body.remove_suffix(1);
  return body;
}

// A front matter block: the first line is "---", a later one too. The
// offsets are of the block's first inner line and of the closing line.
struct FrontMatter {
  std::size_t inner;
  std::size_t closing;
};

// Returns nothing when the closing fence is missing, so an opening "---" alone is ordinary text.
// For "---\nt: x\n---\n" the inner offset is 4 and the closing one 9.
std::optional<FrontMatter> find_front_matter(std::string_view text) {
  std::size_t inner = 0;
  if (text.starts_with("---\n")) {
    inner = 4;
  } else if (text.starts_with("---\r\n")) {
    inner = 5;
  } else {
    return std::nullopt;
  }
  // Each step moves to the end of the current line, which lies beyond its start, so the loop ends
  // even without a final line feed.
  for (std::size_t begin = inner; begin < text.size();) {
    const Line line = line_at(text, begin);
    if (body_of(text, line) == kFence) return FrontMatter{inner, begin};
    begin = line.end;
  }
  return std::nullopt;
}

// The first line of the block that begins with `key`.
std::optional<Line> find_key_line(std::string_view text, FrontMatter block, std::string_view key) {
  for (std::size_t begin = block.inner; begin < block.closing;) {
    const Line line = line_at(text, begin);
    if (body_of(text, line).starts_with(key)) return line;
    begin = line.end;
  }
  return std::nullopt;
}

struct CodePoint {
  char32_t value;
  std::size_t length;
};

// The UTF-8 sequence that starts at `start`; nullopt when it is malformed.
std::optional<CodePoint> decode_at(std::string_view text, std::size_t start) {
  const auto lead = static_cast<unsigned char>(text[start]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // A continuation byte cannot start a sequence, and one that would run past the text is refused
  // before its bytes are read.
  if ((lead & 0xC0) == 0x80 || start + length > text.size()) return std::nullopt;
  // The shift leaves the payload bits of the lead byte: five for two bytes, four for three, three
  // for four. E3 80 80 starts with 3, and two steps of six bits make it 0x3000.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = start + 1; i < start + length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  return CodePoint{value, length};
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The start of the code point that ends at `end`, when it is white space.
std::optional<std::size_t> white_space_before(std::string_view text, std::size_t end) {
  // The caller must pass an end above 0. The walk goes back over at most three continuation bytes,
  // since a sequence has at most four bytes.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  const auto point = decode_at(text, start);
  // The decoded length must reach exactly to the end; otherwise the last bytes are not one code
  // point and trimming stops there.
  if (!point || start + point->length != end || !is_white_space(point->value)) return std::nullopt;
  return start;
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const auto start = white_space_before(text, end);
    if (!start) break;
    end = *start;
  }
  return text.substr(0, end);
}

std::string_view trim_start(std::string_view text) {
  while (!text.empty()) {
    const auto point = decode_at(text, 0);
    if (!point || !is_white_space(point->value)) break;
    text.remove_prefix(point->length);
  }
  return text;
}

std::string hash_of(std::string_view text) { return hex16(fnv1a64(normalise_generated(text))); }

std::string insert_at(std::string_view text, std::size_t at, std::string_view line) {
  std::string out;
  out.reserve(text.size() + line.size());
  out.append(text.substr(0, at)).append(line).append(text.substr(at));
  return out;
}

}  // namespace

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char byte : bytes) {
    // Where char is signed, a byte above 0x7F would otherwise be sign-extended and change the
    // upper bits of the hash.
    hash ^= static_cast<unsigned char>(byte);
    // Unsigned multiplication wraps modulo 2^64, which the algorithm relies on.
    hash *= 1099511628211ULL;
  }
  return hash;
}

std::string hex16(std::uint64_t value) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out(16, '0');
  // Fills from the last digit backwards, four bits at a time: 0x1F puts 'f' at index 15 and '1' at
  // 14, and the rest stay '0'.
  for (std::size_t i = 16; i-- > 0; value >>= 4) out[i] = kDigits[value & 0xF];
  return out;
}

std::string normalise_generated(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t line_start = 0;
  // The extra turn at the text's end handles a last line that has no line end.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
    out.append(trim_end(text.substr(line_start, i - line_start)));
    if (i == text.size()) break;
    out.push_back('\n');
    // Steps over the LF of a CR LF pair, which would otherwise count as a second line end.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    line_start = i + 1;
  }
  // Trimming each line leaves the line feeds of blank lines at the end; this pass removes those.
  out.resize(trim_end(out).size());
  return out;
}

std::string mark_generated(std::string_view content) {
  std::string marked;
  std::size_t closing = 0;
  if (const auto block = find_front_matter(content)) {
    marked = insert_at(content, block->closing, kMarkerLine);
    closing = block->closing + kMarkerLine.size();
  } else {
    marked = "---\n" + std::string(kMarkerLine) + "---\n\n" + std::string(content);
    // The opening fence and its line feed take 4 characters, so the closing fence is at 4 + 21 =
    // 25. Either branch leaves the offset where the hash line goes, just before the closing fence.
    closing = 4 + kMarkerLine.size();
  }
  const std::string hash_line = std::string(kHashKey) + " " + hash_of(marked) + "\n";
  return insert_at(marked, closing, hash_line);
}

bool is_untouched_generated(std::string_view existing, std::string_view content) {
  const auto block = find_front_matter(existing);
  // Without a marker there is no stored hash to trust, so the file may be replaced only if it
  // already says the same as the new content.
  if (!block || !find_key_line(existing, *block, kMarkerKey)) {
    return normalise_generated(existing) == normalise_generated(content);
  }
  const auto hash_line = find_key_line(existing, *block, kHashKey);
  // A marker whose hash was removed gives nothing to check against, so the file is treated as
  // edited.
  if (!hash_line) return false;
  const std::string_view stored =
      trim_start(trim_end(body_of(existing, *hash_line).substr(kHashKey.size())));
  // The line goes out together with its line end, which restores the text that mark_generated
  // hashed.
  std::string without(existing.substr(0, hash_line->begin));
  without.append(existing.substr(hash_line->end));
  return stored == hash_of(without);
}

}  // namespace vorn
