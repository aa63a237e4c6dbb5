// The course glossary of a folder or of one lecture: (scope)/.vorn/glossary.json,
// with the previous version kept in glossary.json.bak. The host stores the
// text as given; the web interface owns its schema.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace vorn {

// The glossary file of a scope ("<folder>" or "lecture:<dir>"), creating the
// scope's .vorn folder when missing. "lecture.bad_vault", "lecture.bad_path"
// (also for a link at glossary.json), "lecture.write_failed: <kind>".
Result<std::filesystem::path> resolve_glossary_file(std::string_view vault, std::string_view scope);

// The glossary text, or nullopt when the scope has none yet.
// "lecture.too_large" above 8 MiB, "lecture.write_failed: <kind>" otherwise.
Result<std::optional<std::string>> glossary_load(std::string_view vault, std::string_view scope);

// Keeps the current glossary as glossary.json.bak, then writes `json`; a
// failed backup stops the save. "lecture.too_large", "lecture.write_failed:
// <kind>".
Result<void> glossary_save(std::string_view vault, std::string_view scope, std::string_view json);

}  // namespace vorn
