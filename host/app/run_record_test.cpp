/*
 * Checks the run record on two levels. The pure functions for parsing, classifying and formatting
 * run against tables of cases, with no files involved. The fixture tests then drive RunRecord in a
 * temporary directory and look at what it leaves behind: run.json, exit records, log lines and the
 * heartbeat thread's name. Tests with a heartbeat use a 20 ms interval and mostly poll with
 * eventually(), because the thread writes and ends at its own pace.
 */
#include "app/run_record.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// A missing or unreadable file gives an empty string, not an error, so callers that parse the
// result as JSON throw in that case.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Filters by name, so panic records lying in the same directory do not disturb the counts.
std::vector<CrashRecord> exit_records(const fs::path& crash) {
  std::vector<CrashRecord> found;
  for (auto& record : list_crash_records(crash)) {
    if (record.name.starts_with("exit-")) found.push_back(std::move(record));
  }
  return found;
}

// Waits up to two seconds for `done`.
template <typename Done>
bool eventually(Done done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One last look, so a condition that turned true during the final sleep still counts.
  return done();
}

// Looks through the names of this process's threads under /proc, so it works on Linux only. The
// kernel keeps at most 15 characters of a name; "vorn-heartbeat" has 14 and can be compared whole.
bool thread_named(std::string_view name) {
  std::error_code ec;
  // With the error code, a directory that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::string comm = read_text(task.path() / "comm");
    // The kernel ends the name with a newline, which would make the comparison fail.
    if (comm.ends_with('\n')) comm.pop_back();
    if (comm == name) return true;
  }
  return false;
}

TEST(RunRecordParseTest, MembersDefaultAsDocumented) {
  struct Case {
    std::string text;
    PreviousRun expected;
  };
  // The rows cover each way to miss a member: absent, negative, fractional, a string, or too large
  // for a signed 64-bit value. The ending must match "session_end" exactly, so other spellings and
  // the value true do not count.
  const Case cases[] = {
      {R"({"started_at":1000,"alive_at":5000,"ending":null})", {1000, 5000, false}},
      {R"({"started_at":1000,"alive_at":5000,"ending":"session_end"})", {1000, 5000, true}},
      {R"({"started_at":1000})", {1000, 1000, false}},
      {R"({"alive_at":7})", {0, 7, false}},
      {R"({"started_at":-5,"alive_at":7})", {0, 7, false}},
      {R"({"started_at":10,"alive_at":-1})", {10, 10, false}},
      {R"({"started_at":1.5,"alive_at":"9"})", {0, 0, false}},
      {R"({"started_at":"1000"})", {0, 0, false}},
      {R"({"started_at":18446744073709551615})", {0, 0, false}},
      {R"({"ending":"SESSION_END"})", {0, 0, false}},
      {R"({"ending":true})", {0, 0, false}},
      {"[1,2]", {0, 0, false}},
      {"not json", {0, 0, false}},
      {"", {0, 0, false}},
  };
  for (const auto& c : cases) {
    const PreviousRun run = parse_run_record(c.text);
    EXPECT_EQ(run.started_at, c.expected.started_at) << c.text;
    EXPECT_EQ(run.alive_at, c.expected.alive_at) << c.text;
    EXPECT_EQ(run.session_end, c.expected.session_end) << c.text;
  }
}

TEST(RunRecordClassifyTest, SessionEndThenPanicOfThisRunThenKilled) {
  // Both runs start at 1000, so that is the limit the panic times below are measured against;
  // alive_at plays no part in the decision.
  const PreviousRun run{.started_at = 1000, .alive_at = 2000};
  const PreviousRun ended{.started_at = 1000, .alive_at = 2000, .session_end = true};
  struct Case {
    std::string what;
    PreviousRun run;
    std::vector<CrashRecord> records;
    ExitKind expected;
  };
  // The "at" values here are int literals, stored as signed numbers, so they take the signed
  // branch of the integer check, which parsed text with non-negative numbers does not reach. In
  // the last row the panic at 1 is too old, and the search must go on to the one at 3000.
  const Case cases[] = {
      {"nothing else", run, {}, ExitKind::killed},
      {"panic of this run", run, {{"panic-1500.json", {{"at", 1500}}}}, ExitKind::panic},
      {"panic at the start", run, {{"panic-1000.json", {{"at", 1000}}}}, ExitKind::panic},
      {"panic of an earlier run", run, {{"panic-999.json", {{"at", 999}}}}, ExitKind::killed},
      {"session end wins over a panic",
       ended,
       {{"panic-1500.json", {{"at", 1500}}}},
       ExitKind::shutdown},
      {"session end alone", ended, {}, ExitKind::shutdown},
      {"exit records do not count", run, {{"exit-1500.json", {{"at", 1500}}}}, ExitKind::killed},
      {"at must be an integer", run, {{"panic-1500.json", {{"at", "1500"}}}}, ExitKind::killed},
      {"at must not be negative", run, {{"panic-1.json", {{"at", -1}}}}, ExitKind::killed},
      {"record without at", run, {{"panic-1500.json", json::object()}}, ExitKind::killed},
      {"record that is no object", run, {{"panic-1500.json", json::array()}}, ExitKind::killed},
      {"any one panic suffices",
       run,
       {{"panic-1.json", {{"at", 1}}}, {"panic-3000.json", {{"at", 3000}}}},
       ExitKind::panic},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_previous_run(c.run, c.records), c.expected) << c.what;
  }
}

TEST(RunRecordExitTest, ExitRecordMembers) {
  struct Case {
    PreviousRun run;
    ExitKind kind;
    std::string expected;
  };
  // The second row has alive_at before started_at, as after a clock change, and expects run_sec 0.
  // The third is what a record without times yields.
  const Case cases[] = {
      {{1000, 62'999, false},
       ExitKind::killed,
       R"({"kind":"exit","exit":"killed","at":62999,"started_at":1000,"run_sec":61,"detected_at":70000})"},
      {{5000, 4000, false},
       ExitKind::panic,
       R"({"kind":"exit","exit":"panic","at":4000,"started_at":5000,"run_sec":0,"detected_at":70000})"},
      {{0, 0, true},
       ExitKind::shutdown,
       R"({"kind":"exit","exit":"shutdown","at":0,"started_at":0,"run_sec":0,"detected_at":70000})"},
  };
  // Whole strings are compared, so the order of the members is part of what is checked.
  for (const auto& c : cases) EXPECT_EQ(exit_record_json(c.run, c.kind, 70'000), c.expected);
  EXPECT_EQ(run_record_json(1, 2, false), R"({"started_at":1,"alive_at":2,"ending":null})");
  EXPECT_EQ(run_record_json(1, 2, true), R"({"started_at":1,"alive_at":2,"ending":"session_end"})");
}

// Gives each test its own crash directory. The directory does not exist until something is written
// there, which lets a test prove that nothing was.
class RunRecordTest : public ::testing::Test {
 protected:
  fs::path crash() const { return temp_.path() / "crash"; }
  fs::path run_json() const { return crash() / "run.json"; }
  json run_file() const { return json::parse(read_text(run_json())); }
  std::string log_text() const {
    std::string all;
    // No log directory yet means empty text, so tests can search the log even when nothing was
    // logged.
    std::error_code ec;
    for (const auto& file : fs::directory_iterator(temp_.path() / "logs", ec)) {
      all += read_text(file.path());
    }
    return all;
  }

  // Must be declared before data_dir_, whose initializer uses its path; members are built in this
  // order and destroyed in reverse.
  testing::TempDir temp_;
  testing::ScopedEnv data_dir_{"VORN_DATA_DIR", temp_.path().string()};
};

TEST_F(RunRecordTest, AFirstStartWritesAFreshRecordAndNoExitRecord) {
  RunRecord record;
  // The returned start is compared with the file, because alive_at must begin at the same moment
  // and not at a second clock reading.
  const auto started = record.begin(crash());
  const json run = run_file();
  EXPECT_EQ(run.at("started_at"), started);
  EXPECT_EQ(run.at("alive_at"), started);
  EXPECT_TRUE(run.at("ending").is_null());
  EXPECT_TRUE(exit_records(crash()).empty());
  EXPECT_EQ(log_text().find("app.previous_exit"), std::string::npos);
}

TEST_F(RunRecordTest, APreviousRecordBecomesAnExitRecord) {
  struct Case {
    std::string what;
    std::string previous;
    std::string panic;  // a panic record of that run, or ""
    std::string kind;
  };
  // All three rows last from 1000 to 31000, hence the run_sec of 30 below. The last one also has a
  // panic record, which the session end must outrank.
  const Case cases[] = {
      {"vanished", R"({"started_at":1000,"alive_at":31000,"ending":null})", "", "killed"},
      {"panicked", R"({"started_at":1000,"alive_at":31000,"ending":null})",
       R"({"kind":"crash","at":2000})", "panic"},
      {"session ended", R"({"started_at":1000,"alive_at":31000,"ending":"session_end"})",
       R"({"kind":"crash","at":2000})", "shutdown"},
  };
  for (const auto& c : cases) {
    // Starts each case empty; exit records or log lines left by the previous case would spoil the
    // count and the search below.
    fs::remove_all(crash());
    fs::remove_all(temp_.path() / "logs");
    write_file(run_json(), c.previous);
    // The time 2000 lies after the run's start at 1000, so the panic is counted as this run's.
    if (!c.panic.empty()) write_file(crash() / "panic-2000.json", c.panic);

    RunRecord record;
    const auto started = record.begin(crash());

    const auto exits = exit_records(crash());
    ASSERT_EQ(exits.size(), 1u) << c.what;
    EXPECT_EQ(exits[0].name, "exit-" + std::to_string(started) + ".json") << c.what;
    const json& exit = exits[0].record;
    EXPECT_EQ(exit.at("kind"), "exit") << c.what;
    EXPECT_EQ(exit.at("exit"), c.kind) << c.what;
    EXPECT_EQ(exit.at("at"), 31000) << c.what;
    EXPECT_EQ(exit.at("started_at"), 1000) << c.what;
    EXPECT_EQ(exit.at("run_sec"), 30) << c.what;
    EXPECT_EQ(exit.at("detected_at"), started) << c.what;
    // The old record has been replaced: the file now carries the new start, not 1000.
    EXPECT_EQ(run_file().at("started_at"), started) << c.what;
    EXPECT_NE(log_text().find("WARN  app.previous_exit kind=" + c.kind), std::string::npos)
        << c.what;
  }
}

TEST_F(RunRecordTest, AnUnreadableRecordIsNoPreviousRun) {
  fs::create_directories(run_json() / "inside");  // a folder where the file should be
  RunRecord record;
  // A run.json that cannot be read is treated like none at all: no exit record is written, and the
  // start still succeeds.
  EXPECT_NO_THROW(record.begin(crash()));
  EXPECT_TRUE(exit_records(crash()).empty());
}

TEST_F(RunRecordTest, HeartbeatKeepsTheRecordCurrentUntilTheCleanEnd) {
  RunRecord record(20ms);
  const auto started = record.begin(crash());
  record.start_heartbeat();
  record.start_heartbeat();  // a second call keeps the one heartbeat
  // Reads while the heartbeat is rewriting the file; a half-written one would fail to parse and
  // throw here.
  EXPECT_TRUE(eventually([&] { return run_file().at("alive_at").get<std::int64_t>() > started; }));
  EXPECT_EQ(run_file().at("started_at"), started);
  EXPECT_TRUE(thread_named("vorn-heartbeat"));

  record.clean_end();
  EXPECT_FALSE(fs::exists(run_json()));
  // clean_end() only wakes the thread and does not join it, so its name may linger for a moment.
  EXPECT_TRUE(eventually([] { return !thread_named("vorn-heartbeat"); }));
  // Five intervals of 20 ms, enough for a heartbeat that was still alive to bring the file back.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(fs::exists(run_json())) << "no heartbeat after the clean end";

  record.session_end();
  EXPECT_FALSE(fs::exists(run_json())) << "a session end after the clean end changes nothing";
}

TEST_F(RunRecordTest, SessionEndMarksTheRecordAndTheHeartbeatKeepsTheMark) {
  RunRecord record(20ms);
  record.begin(crash());
  record.start_heartbeat();
  record.session_end();
  EXPECT_EQ(run_file().at("ending"), "session_end");
  // Waiting for a later alive_at proves that the heartbeat has written since the mark, so the
  // second check of the ending sees its file and not the one from session_end().
  const auto marked_at = run_file().at("alive_at").get<std::int64_t>();
  EXPECT_TRUE(
      eventually([&] { return run_file().at("alive_at").get<std::int64_t>() > marked_at; }));
  EXPECT_EQ(run_file().at("ending"), "session_end");
  EXPECT_NE(log_text().find("INFO  app.session_end"), std::string::npos);

  record.clean_end();  // also from the session-ending state
  EXPECT_FALSE(fs::exists(run_json()));
}

TEST_F(RunRecordTest, WithoutABeginEveryOperationIsANoOp) {
  RunRecord record(20ms);
  record.start_heartbeat();
  record.session_end();
  record.clean_end();
  // Without begin() the record knows no directory, so neither a file nor a heartbeat thread may
  // appear.
  EXPECT_FALSE(fs::exists(crash()));
  EXPECT_FALSE(thread_named("vorn-heartbeat"));
}

}  // namespace
}  // namespace vorn
