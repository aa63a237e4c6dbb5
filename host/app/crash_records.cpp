/*
 * Treats the crash folder as a small store of JSON files with the file name as its index. Listing
 * filters by name, parses each file and sorts. Pruning works on that list, and deleting repeats
 * the same name check and the same read, so neither removes a file that listing skips. A
 * successful write ends in a prune, which lists the folder again and so counts the new record.
 */
#include "app/crash_records.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>

#include "core/atomic_write.h"
#include "core/json_text.h"
#include "core/whole_file.h"

namespace vorn {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxNameBytes = 40;

// Plain ranges keep the locale out of it. Slashes and backslashes fail, so an accepted name cannot
// lead out of the folder.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

std::optional<nlohmann::json> read_record(const fs::directory_entry& entry) {
  const auto text = read_file_if_readable(entry.path());
  if (!text) return std::nullopt;
  return parse_json(*text);
}

}  // namespace

fs::path crash_dir(const fs::path& data_dir) { return data_dir / "crash"; }

std::int64_t unix_now_ms() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

bool is_crash_record_name(std::string_view name) {
  if (name.size() > kMaxNameBytes) return false;
  if (!name.starts_with("panic-") && !name.starts_with("exit-")) return false;
  if (!name.ends_with(".json")) return false;
  return std::all_of(name.begin(), name.end(), is_name_char);
}

std::vector<CrashRecord> list_crash_records(const fs::path& crash_dir) {
  std::vector<CrashRecord> records;
  std::error_code ec;
  // With ec, a failure to open or advance ends the loop without throwing, and the records read so
  // far are still returned.
  for (fs::directory_iterator it(crash_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!is_crash_record_name(name)) continue;
    if (auto record = read_record(*it)) {
      records.push_back({std::move(name), std::move(*record)});
    }
  }
  // Text order, not time order: "panic-100.json" comes before "panic-20.json", and exit records
  // come before panic records. Pruning removes from the front of this order.
  std::sort(records.begin(), records.end(),
            [](const CrashRecord& a, const CrashRecord& b) { return a.name < b.name; });
  return records;
}

void write_crash_record(const fs::path& crash_dir, std::string_view prefix, std::int64_t ms,
                        std::string_view compact_json) {
  const std::string name = std::string(prefix) + "-" + std::to_string(ms) + ".json";
  // After a failed write nothing is pruned, so no old record is given up for one that was not
  // stored.
  if (!atomic_write(crash_dir / name, compact_json)) return;
  prune_crash_records(crash_dir);
}

void prune_crash_records(const fs::path& crash_dir) {
  const auto records = list_crash_records(crash_dir);
  if (records.size() <= kMaxCrashRecords) return;
  // With 31 records the excess is 1 and the first name goes. The check above keeps this unsigned
  // subtraction from wrapping.
  const std::size_t excess = records.size() - kMaxCrashRecords;
  for (std::size_t i = 0; i < excess; ++i) {
    std::error_code ignored;
    fs::remove(crash_dir / records[i].name, ignored);
  }
}

void delete_crash_records(const fs::path& crash_dir, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (!is_crash_record_name(name)) continue;
    // Only what listing shows: a file that cannot be read as a record, or a
    // folder under a record's name, stays on disk.
    if (!read_record(fs::directory_entry(crash_dir / name))) continue;
    std::error_code ignored;
    fs::remove(crash_dir / name, ignored);
  }
}

}  // namespace vorn
