// The crash records in the data directory's "crash" folder: panic records
// written when the host failed, exit records written when a start found that
// the previous run ended abnormally. The page takes them with crash_take and
// deletes them with crash_ack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorn {

inline constexpr std::size_t kMaxCrashRecords = 30;

std::filesystem::path crash_dir(const std::filesystem::path& data_dir);

std::int64_t unix_now_ms();

// "panic-…json" or "exit-…json", at most 40 bytes of ASCII letters, digits,
// "-" and "."; nothing else in the folder is ever listed, read or deleted.
bool is_crash_record_name(std::string_view name);

struct CrashRecord {
  std::string name;
  nlohmann::json record;
};

// Every valid record that reads and parses, in ascending byte order of name.
// A missing folder gives an empty list.
std::vector<CrashRecord> list_crash_records(const std::filesystem::path& crash_dir);

// Writes "<prefix>-<ms>.json" atomically, then keeps only the last 30 records
// by name. Failures are ignored: diagnostics never stop the host.
void write_crash_record(const std::filesystem::path& crash_dir, std::string_view prefix,
                        std::int64_t ms, std::string_view compact_json);

void prune_crash_records(const std::filesystem::path& crash_dir);

// Deletes the named records; invalid names are skipped, failures ignored.
void delete_crash_records(const std::filesystem::path& crash_dir,
                          const std::vector<std::string>& names);

}  // namespace vorn
