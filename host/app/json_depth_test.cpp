// JSON nested far deeper than any format we read, at every door it can come
// in through: the host refuses it as bad input, changes nothing, and keeps
// running.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/crash_records.h"
#include "app/run_record.h"
#include "app/testing/bridge_harness.h"
#include "store/lecture_test_support.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

// Deep enough that a parser using a stack frame per level without a limit would be likely to
// overflow its stack.
constexpr std::size_t kHostileDepth = 100'000;

std::string deep_array() {
  return std::string(kHostileDepth, '[') + std::string(kHostileDepth, ']');
}

// The known members are valid and come first, so only the depth of `x` can make a reader refuse
// the record.
std::string deep_record() { return R"({"startedAt":1,"title":"T","x":)" + deep_array() + "}"; }

class JsonDepth : public ::testing::Test {
 protected:
  // The answer's status and body text.
  std::pair<unsigned, std::string> invoke(std::string_view command, const std::string& body) const {
    const auto answer = bridge_.client().invoke(command, body);
    return {answer.status, answer.body};
  }
  // Joins the members as raw text, so they must be valid JSON and not empty, or a trailing comma
  // would be left. Only the vault path is escaped here.
  std::string with_vault(const std::string& members) const {
    return R"({"vault":)" + Json(vault_.vault()).dump() + "," + members + "}";
  }

  // Order matters: members are built from top to bottom, so the data folder exists and the
  // variable points to it before the host starts, and both outlive the host on the way down.
  testing::TempDir data_;
  testing::ScopedEnv data_dir_{"VORN_DATA_DIR", data_.path().string()};
  testing::BridgeHarness bridge_;
  testing::TestVault vault_;
};

TEST_F(JsonDepth, EveryDoorRefusesItAndNothingChanges) {
  // One broken record, one good one beside it, and a target folder for the move.
  vault_.put("Algebra/L1/lecture.json", deep_record());
  vault_.put("Algebra/L2/lecture.json", R"({"startedAt":2,"title":"Kept"})");
  vault_.lecture("Physics");
  struct Case {
    const char* door;
    std::string command;
    std::string body;
    std::string answer;
  };
  // The first two bodies fail in the dispatcher, before any command runs. For settings and app
  // state the deep text sits inside a JSON string, so the request itself is shallow and the
  // command's own parse has to refuse it.
  const Case cases[] = {
      {"request body", "test_echo", R"({"value":)" + deep_array() + "}",
       "invalid args for command `test_echo`: expected a JSON object"},
      {"request body, unclosed", "test_echo", R"({"value":)" + std::string(kHostileDepth, '['),
       "invalid args for command `test_echo`: expected a JSON object"},
      {"lecture record read before a move", "lecture_move",
       with_vault(R"("dir":"Algebra/L1","folder":"Physics")"), "lecture.bad_file"},
      {"settings", "settings_save", Json{{"json", R"({"a":)" + deep_array() + "}"}}.dump(),
       "settings.invalid_json"},
      {"app state", "app_state_save",
       Json{{"name", "byok-usage"}, {"json", R"({"a":)" + deep_array() + "}"}}.dump(),
       "state.invalid_json"},
  };
  for (const Case& c : cases) {
    const auto [status, body] = invoke(c.command, c.body);
    EXPECT_EQ(status, 400U) << c.door;
    EXPECT_EQ(body, c.answer) << c.door;
  }
  EXPECT_TRUE(fs::exists(vault_.root() / "Algebra/L1/lecture.json")) << "the lecture did not move";
  EXPECT_FALSE(fs::exists(vault_.root() / "Physics/L1"));
  EXPECT_FALSE(fs::exists(data_.path() / "settings.json"));

  // Readers skip what they cannot take and go on with the rest.
  const auto [status, listed] = invoke("lecture_list", with_vault(R"("x":0)"));
  ASSERT_EQ(status, 200U) << listed;
  EXPECT_EQ(Json::parse(listed).size(), 1U) << listed;
  EXPECT_EQ(Json::parse(listed)[0]["title"], "Kept");
  // Ordinary nesting still passes, so it is the depth that was refused above.
  EXPECT_EQ(invoke("test_echo", R"({"value":[[1]]})"), std::make_pair(200U, std::string("[[1]]")));
}

TEST_F(JsonDepth, RecordsInTheDataFolderAreReadAsBroken) {
  const fs::path crash = crash_dir(data_.path());
  fs::create_directories(crash);
  {
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // they are listed.
    std::ofstream(crash / "panic-1.json") << R"({"at":1,"x":)" << deep_array() << "}";
    std::ofstream(crash / "panic-2.json") << R"({"at":2})";
  }
  const auto records = list_crash_records(crash);
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].name, "panic-2.json");

  // `started_at` comes before the deep part but still reads as 0: a broken record is dropped
  // whole, not half used.
  const PreviousRun run = parse_run_record(R"({"started_at":5,"x":)" + deep_array() + "}");
  EXPECT_EQ(run.started_at, 0);
  EXPECT_FALSE(run.session_end);
}

}  // namespace
}  // namespace vorn
