// How many sentences a lecture's sentences.jsonl has committed.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorn {

// Distinct `id`s among the rows whose `t` is "s". Later rows amend earlier
// ones under the same id, and a line torn by a crash is no row.
std::uint64_t count_committed_sentences(std::string_view jsonl);

}  // namespace vorn
