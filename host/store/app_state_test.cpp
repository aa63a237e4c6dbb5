/*
 * Exercises the blobs through real files in temporary directories, and looks at the disk directly
 * as well as through the load function. The tests cover the round trip, names that must be
 * refused, the limits at their exact edges, and failures of the file system. Errors are compared
 * as full texts where the wording is fixed, so a changed code or message shows up here.
 */
#include "store/app_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "testing/temp_dir.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;

constexpr std::size_t kKiB = 1024;

template <typename T>
std::string error_text(const Result<T>& result) {
  return result ? "(no error)" : result.error().text();
}

// Reads in binary so the comparison is byte for byte; a file that cannot be opened gives an empty
// string.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pads a valid object to an exact length. The frame is 10 bytes, so 262144 bytes take 262134 x's;
// `bytes` must be at least 10, or the subtraction wraps around.
std::string object_of_size(std::size_t bytes) {
  const std::string frame = R"({"pad":""})";
  return R"({"pad":")" + std::string(bytes - frame.size(), 'x') + "\"}";
}

// Repeats the names of the table in app_state.cpp, so a blob added there needs a line here to be
// tested.
const char* const kNames[] = {
    "official-usage",   "official-telemetry", "official-telemetry-live",
    "official-reports", "byok-usage",         "ear-script",
    "ear-scripts",      "model-defaults",
};

TEST(AppState, EveryKnownNameRoundTripsAndDeletes) {
  testing::TempDir temp;
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    // The uneven spacing would reveal a save that reformats the JSON instead of keeping its bytes.
    const std::string json = std::string(R"({"name":")") + name + R"(", "n": [1, 2]})";
    ASSERT_TRUE(app_state_save(temp.path(), name, json).has_value());
    EXPECT_EQ(contents(temp.path() / "state" / (std::string(name) + ".json")), json);
    const auto loaded = app_state_load(temp.path(), name);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
    EXPECT_EQ(*loaded, json);

    ASSERT_TRUE(app_state_save(temp.path(), name, std::nullopt).has_value());
    EXPECT_FALSE(fs::exists(temp.path() / "state" / (std::string(name) + ".json")));
    const auto gone = app_state_load(temp.path(), name);
    ASSERT_TRUE(gone.has_value()) << gone.error().text();
    // The outer result is a success and the inner optional is empty: absence is not an error.
    EXPECT_EQ(*gone, std::nullopt);
    // Deleting what is not there succeeds too.
    EXPECT_TRUE(app_state_save(temp.path(), name, std::nullopt).has_value());
  }
}

TEST(AppState, RefusesUnknownNamesBeforeTouchingTheDisk) {
  testing::TempDir temp;
  // Near misses in case, suffix and spacing, and names that would lead out of the directory. The
  // last one gives its length of 12 so that the NUL inside is kept; a comparison that stopped
  // there would see a known name.
  const std::string names[] = {
      "",
      "state",
      "Byok-usage",
      "byok-usage.json",
      "byok-usage ",
      "../settings",
      "../../etc/passwd",
      "ear-scripts/x",
      std::string("byok-usage\0x", 12),
  };
  for (const std::string& name : names) {
    EXPECT_EQ(error_text(app_state_load(temp.path(), name)), "state.invalid_name") << name;
    EXPECT_EQ(error_text(app_state_save(temp.path(), name, "{}")), "state.invalid_name") << name;
    EXPECT_EQ(error_text(app_state_save(temp.path(), name, std::nullopt)), "state.invalid_name")
        << name;
  }
  // Not even the state directory may have been created.
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST(AppState, EnforcesEachNamesLimitAndTheObjectShape) {
  struct Case {
    const char* name;
    std::string json;
    const char* error;  // empty when saved
  };
  // Each limit is tried at its exact size, which passes, and at one byte more, which does not. The
  // 1024 KiB pair shows that the limit depends on the name: too much for byok-usage, fine for
  // ear-scripts.
  const Case cases[] = {
      {"byok-usage", object_of_size(256 * kKiB), ""},
      {"byok-usage", object_of_size(256 * kKiB + 1), "state.too_large"},
      {"byok-usage", object_of_size(1024 * kKiB), "state.too_large"},
      {"ear-script", object_of_size(256 * kKiB + 1), "state.too_large"},
      {"ear-scripts", object_of_size(1024 * kKiB), ""},
      {"ear-scripts", object_of_size(8 * 1024 * kKiB), ""},
      {"ear-scripts", object_of_size(8 * 1024 * kKiB + 1), "state.too_large"},
      {"model-defaults", "[]", "state.invalid_json"},
      {"model-defaults", "", "state.invalid_json"},
      {"model-defaults", "\"text\"", "state.invalid_json"},
      {"model-defaults", "{\"a\":}", "state.invalid_json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.json.size()) + " bytes");
    // A fresh directory for each case, so a file found below can only come from this save.
    testing::TempDir temp;
    const auto result = app_state_save(temp.path(), c.name, c.json);
    const fs::path file = temp.path() / "state" / (std::string(c.name) + ".json");
    if (std::string_view(c.error).empty()) {
      ASSERT_TRUE(result.has_value()) << result.error().text();
      EXPECT_EQ(fs::file_size(file), c.json.size());
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().text(), c.error);
      EXPECT_FALSE(fs::exists(file));
    }
  }
}

TEST(AppState, ReportsFileSystemFailures) {
  testing::TempDir temp;
  const fs::path blob = temp.path() / "state" / "byok-usage.json";
  // Puts a directory where the blob's file belongs. The entry inside it matters for the deletion,
  // since remove() would succeed on an empty directory.
  fs::create_directories(blob / "inside");
  EXPECT_EQ(error_text(app_state_load(temp.path(), "byok-usage")),
            "state.read_failed: is a directory");
  EXPECT_EQ(error_text(app_state_save(temp.path(), "byok-usage", std::nullopt)),
            "state.write_failed: directory not empty");
  const auto over = app_state_save(temp.path(), "byok-usage", "{}");
  ASSERT_FALSE(over.has_value());
  // Only the prefix is compared, leaving open which error the write meets first.
  EXPECT_TRUE(over.error().text().starts_with("state.write_failed: ")) << over.error().text();

  // The byte 0xff never occurs in UTF-8. The file is written directly, past the checks of
  // app_state_save().
  std::ofstream(temp.path() / "state" / "ear-script.json", std::ios::binary) << "{\"a\":\"\xff\"}";
  EXPECT_EQ(error_text(app_state_load(temp.path(), "ear-script")),
            "state.read_failed: invalid data");

  // Here the data directory is itself a file, so nothing can be created below it.
  std::ofstream(temp.path() / "file") << "x";
  EXPECT_EQ(error_text(app_state_save(temp.path() / "file", "byok-usage", "{}")),
            "state.write_failed: not a directory");
}

}  // namespace
}  // namespace vorn
