/*
 * Turns a parsed lecture record into a LectureSummary, and a LectureSummary into the JSON object
 * sent to the page. Fields that are missing or of the wrong type fall back to an absent value or a
 * default instead of failing, so even a record that is not an object gives a summary. The
 * directory and folder come from the caller, not from the record.
 */
#include "store/lecture_summary.h"

#include <utility>

namespace vorn {

using Json = nlohmann::json;

namespace {

// Times and durations count only as non-negative integers; a float or a
// negative number is treated as absent.
std::optional<std::uint64_t> non_negative_integer(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  // Unsigned is tested first because a value such as 9223372036854775808 fits uint64 but would
  // turn negative when read as int64 and be dropped.
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(found->get<std::int64_t>());
  }
  return std::nullopt;
}

// The pointer refers into `object`, so it must not outlive it. A key holding JSON null still gives
// a non-null pointer, which is why callers check the type too.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

}  // namespace

LectureSummary summarise_record(const Json& record, std::string dir,
                                std::optional<std::string> folder) {
  LectureSummary summary;
  summary.dir = std::move(dir);
  summary.folder = std::move(folder);
  if (const Json* title = member(record, "title"); title && title->is_string()) {
    summary.title = title->get<std::string>();
  }
  // A startedAt of -5 becomes 0, while an endedAt of -5 stays absent and is later written as null.
  summary.started_at = non_negative_integer(record, "startedAt").value_or(0);
  summary.ended_at = non_negative_integer(record, "endedAt");
  // An empty media object is enough to set the flag; its duration and video fields are optional.
  if (const Json* media = member(record, "media"); media && media->is_object()) {
    summary.media = true;
    summary.media_duration_ms = non_negative_integer(*media, "durationMs");
    const Json* video = member(*media, "video");
    summary.media_video = video && video->is_boolean() && video->get<bool>();
  }
  return summary;
}

nlohmann::ordered_json summary_json(const LectureSummary& summary) {
  using Ordered = nlohmann::ordered_json;
  Ordered out = Ordered::object();
  out["dir"] = summary.dir;
  // Both arms are wrapped in Ordered because the conditional operator needs one common type.
  out["title"] = summary.title ? Ordered(*summary.title) : Ordered(nullptr);
  out["folder"] = summary.folder ? Ordered(*summary.folder) : Ordered(nullptr);
  out["startedAt"] = summary.started_at;
  out["endedAt"] = summary.ended_at ? Ordered(*summary.ended_at) : Ordered(nullptr);
  if (summary.media) out["media"] = true;
  if (summary.media_duration_ms) out["mediaDurationMs"] = *summary.media_duration_ms;
  if (summary.media_video) out["mediaVideo"] = true;
  return out;
}

}  // namespace vorn
