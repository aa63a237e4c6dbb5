// The names in a directory held open, read through its descriptor so the
// listing is of the directory that was opened, wherever its path now leads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

// At most `max_entries` names, without "." and ".."; nullopt when the
// directory cannot be read.
std::optional<std::vector<std::string>> entry_names_at(int dir, std::size_t max_entries);

}  // namespace vorn
