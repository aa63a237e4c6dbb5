// The diagnostics commands over the real bridge, with the data directory in
// a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/testing/bridge_harness.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScopedEnv;

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class DiagnosticsCommandsTest : public ::testing::Test {
 protected:
  // Reports a status other than 200 as a test failure but goes on, so the caller still gets
  // whatever the body parses to.
  json invoke_ok(std::string_view command, const json& args) {
    const auto answer = client_.invoke(command, args.dump());
    EXPECT_EQ(answer.status, 200u) << command << ": " << answer.body;
    // With exceptions off, a body that is not JSON gives a discarded value instead of throwing
    // here.
    return json::parse(answer.body, nullptr, false);
  }

  // Members are built in this order: the folder must exist before the variable names it, and the
  // variable must be set before the harness starts. Destruction runs the other way round.
  testing::TempDir temp_;
  ScopedEnv data_dir_{"VORN_DATA_DIR", temp_.path().string()};
  testing::BridgeHarness bridge_;
  bridge::testing::BridgeClient client_ = bridge_.client();
};

// An unknown level such as "fatal" is written as INFO, a bearer token becomes ***, and a line
// break in a message becomes a space, so that one call stays one line.
TEST_F(DiagnosticsCommandsTest, LogWriteWritesOneRedactedLineThatTheTailReturns) {
  struct Case {
    std::string level;
    std::string message;
    std::string expected;  // the line after the time stamp
  };
  const Case cases[] = {
      {"debug", "page.debug n=1", "DEBUG page.debug n=1"},
      {"info", "page.ready", "INFO  page.ready"},
      {"warn", "asr.retry attempt=2", "WARN  asr.retry attempt=2"},
      {"error", "asr.failed", "ERROR asr.failed"},
      {"fatal", "page.fatal", "INFO  page.fatal"},
      {"info", "ws Authorization: Bearer abcdefgh12345678", "INFO  ws Authorization: Bearer ***"},
      {"info", "two\nlines", "INFO  two lines"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(invoke_ok("log_write", {{"level", c.level}, {"message", c.message}}).is_null());
  }
  const std::string tail = invoke_ok("log_tail", {{"maxBytes", 1'000'000}}).get<std::string>();
  // Searching on from the last match checks the order too: a line that stands before its
  // predecessor counts as missing.
  std::size_t from = 0;
  for (const auto& c : cases) {
    const std::size_t at = tail.find("Z " + c.expected + "\n", from);
    EXPECT_NE(at, std::string::npos) << c.expected;
    // After a miss the position stays where it was; npos would make the later searches fail as
    // well.
    if (at != std::string::npos) from = at;
  }
  EXPECT_EQ(tail.find("abcdefgh12345678"), std::string::npos);
  // A limit of zero bytes gives an empty string, not null or an error.
  EXPECT_EQ(invoke_ok("log_tail", {{"maxBytes", 0}}), "");
}

TEST_F(DiagnosticsCommandsTest, CrashTakeListsAndCrashAckDeletesOnlyValidNames) {
  const fs::path crash = temp_.path() / "crash";
  EXPECT_EQ(invoke_ok("crash_take", json::object()), json::array()) << "no folder yet";

  write_file(crash / "panic-200.json", R"({"kind":"crash","at":200})");
  write_file(crash / "exit-300.json", R"({"kind":"exit","exit":"killed"})");
  write_file(crash / "panic-100.json", "{broken");
  write_file(crash / "run.json", R"({"started_at":1})");
  write_file(temp_.path() / "panic-9.json", "{}");

  // The broken record and run.json are left out without failing the call, and exit-300 comes
  // before panic-200, so the list does not ascend by number.
  const json taken = invoke_ok("crash_take", json::object());
  EXPECT_EQ(taken, json::parse(R"([
      {"name":"exit-300.json","record":{"kind":"exit","exit":"killed"}},
      {"name":"panic-200.json","record":{"kind":"crash","at":200}}])"));
  EXPECT_EQ(invoke_ok("crash_take", json::object()), taken) << "taking deletes nothing";

  // Of the five names just exit-300.json is deleted. The others climb out of the folder, name a
  // file that is no record, carry a trailing path part or do not exist, and none of them turns the
  // answer into an error.
  EXPECT_TRUE(invoke_ok("crash_ack", {{"names",
                                       {"../panic-9.json", "run.json", "panic-100.json/..",
                                        "exit-300.json", "exit-404.json"}}})
                  .is_null());
  EXPECT_FALSE(fs::exists(crash / "exit-300.json"));
  EXPECT_TRUE(fs::exists(crash / "panic-200.json"));
  EXPECT_TRUE(fs::exists(crash / "run.json"));
  EXPECT_TRUE(fs::exists(temp_.path() / "panic-9.json"));
  EXPECT_TRUE(fs::exists(crash / "panic-100.json"));
}

// With these four variables cleared no data directory can be found. The error body is the bare
// code, not JSON, so it is compared as text.
TEST(DiagnosticsWithoutDataDirTest, CommandsThatNeedTheFolderSaySo) {
  const ScopedEnv vorn("VORN_DATA_DIR", std::nullopt);
  const ScopedEnv appdata("APPDATA", std::nullopt);
  const ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  const ScopedEnv home("HOME", std::nullopt);
  const testing::BridgeHarness bridge;
  const auto client = bridge.client();
  struct Case {
    std::string command;
    std::string args;
  };
  const Case cases[] = {
      {"log_tail", R"({"maxBytes":100})"},
      {"crash_take", "{}"},
      {"crash_ack", R"({"names":["panic-1.json"]})"},
  };
  for (const auto& c : cases) {
    const auto answer = client.invoke(c.command, c.args);
    EXPECT_EQ(answer.status, 400u) << c.command;
    EXPECT_EQ(answer.body, "paths.no_data_dir") << c.command;
  }
  // Logging differs from the three commands above: without a folder it still answers success.
  const auto written = client.invoke("log_write", R"({"level":"info","message":"dropped"})");
  EXPECT_EQ(written.status, 200u);
  EXPECT_EQ(written.body, "null");
}

}  // namespace
}  // namespace vorn
