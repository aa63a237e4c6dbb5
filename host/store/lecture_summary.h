// What the library view shows of one lecture, taken from its lecture.json.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vorn {

struct LectureSummary {
  std::string dir;
  std::optional<std::string> title;
  std::optional<std::string> folder;
  std::uint64_t started_at = 0;
  std::optional<std::uint64_t> ended_at;
  bool media = false;
  std::optional<std::uint64_t> media_duration_ms;
  bool media_video = false;

  bool operator==(const LectureSummary&) const = default;
};

// Reads only the fields the host understands and ignores everything else,
// so records written by newer or older pages still list.
LectureSummary summarise_record(const nlohmann::json& record, std::string dir,
                                std::optional<std::string> folder);

// The summary as the page receives it, keys in their documented order:
// dir, title, folder, startedAt, endedAt, then media, mediaDurationMs and
// mediaVideo only when they say something.
nlohmann::ordered_json summary_json(const LectureSummary& summary);

}  // namespace vorn
