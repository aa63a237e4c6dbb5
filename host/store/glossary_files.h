// The course glossary of a folder or of one lecture: (scope)/.vorn/glossary.json,
// with the previous version kept in glossary.json.bak. The host stores the
// text as given; the web interface owns its schema.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace vorn {

// The glossary of a scope ("<folder>" or "lecture:<dir>") lives in the
// scope's .vorn folder, which both calls create with the scope when missing.
// "lecture.bad_vault", "lecture.bad_path" and "lecture.write_failed: <kind>"
// as for the vault's paths.

// The glossary text, or nullopt when the scope has none yet.
// "lecture.too_large" above 8 MiB, "lecture.bad_path" for a link at
// glossary.json, "lecture.write_failed: <kind>" otherwise.
Result<std::optional<std::string>> glossary_load(std::string_view vault, std::string_view scope);

// Keeps the current glossary as glossary.json.bak, then writes `json`; a
// failed backup stops the save. "lecture.too_large", "lecture.write_failed:
// <kind>".
Result<void> glossary_save(std::string_view vault, std::string_view scope, std::string_view json);

}  // namespace vorn
