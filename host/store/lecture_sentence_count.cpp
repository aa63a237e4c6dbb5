/*
 * Counts the distinct ids among the rows of kind "s" in JSON Lines text, so an amended sentence
 * counts once and a line that does not parse is passed over.
 */
#include "store/lecture_sentence_count.h"

#include <set>
#include <string>

#include "core/json_text.h"

namespace vorn {

std::uint64_t count_committed_sentences(std::string_view jsonl) {
  std::set<std::string> ids;
  while (!jsonl.empty()) {
    const std::size_t end = jsonl.find('\n');
    const std::string_view line = jsonl.substr(0, end);
    // Without a newline the rest is the last line, and it still counts if it parses.
    jsonl = end == std::string_view::npos ? std::string_view() : jsonl.substr(end + 1);
    const auto row = parse_json(line);
    if (!row || !row->is_object()) continue;
    const auto kind = row->find("t");
    const auto id = row->find("id");
    if (kind == row->end() || *kind != "s" || id == row->end() || id->is_null()) continue;
    // The id's JSON text keeps 7 and "7" apart.
    ids.insert(id->dump());
  }
  return ids.size();
}

}  // namespace vorn
