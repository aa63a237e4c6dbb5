// The real thing: a host process is told to crash in each way it can, and
// the records it leaves are read back by the next start over the bridge.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/testing/bridge_client.h"
#include "testing/host_process.h"
#include "testing/temp_dir.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HostProcess;
using namespace std::chrono_literals;

// How long a host may take to end. One that hangs then fails its test and does not block it.
constexpr auto kExitTimeout = 15s;

// Gives the bytes unchanged. A file that cannot be opened gives an empty string, which json::parse
// then refuses with an exception.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names come in directory order, unsorted. A missing folder sets ec and gives an empty list.
std::vector<std::string> crash_files(const fs::path& crash, std::string_view prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(crash, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  return names;
}

// Gives each test its own data and home folders. Calling start() again within a test uses the same
// data folder, which is how a later run gets to see what an earlier one left.
class CrashHostTest : public ::testing::Test {
 protected:
  HostProcess start() { return HostProcess(VORN_CRASH_HOST, data(), home()); }
  fs::path data() const { return temp_.path() / "data"; }
  fs::path home() const { return temp_.path() / "home"; }
  fs::path crash() const { return data() / "crash"; }
  // Joins the files in directory order, so a test can look for a piece of text but not rely on the
  // order between files. Lines of earlier runs on the same folder are included.
  std::string logs() const {
    std::string all;
    std::error_code ec;
    for (const auto& file : fs::directory_iterator(data() / "logs", ec)) {
      all += read_text(file.path());
    }
    return all;
  }

  // For commands that should succeed. Another status is reported without ending the test, and a
  // body that is not JSON becomes a discarded value where a plain parse would throw, so the
  // caller's own comparison fails next.
  static json invoke(const HostProcess& host, std::string_view command, const json& args) {
    const bridge::testing::BridgeClient client(host.port(), host.token());
    const auto answer = client.invoke(command, args.dump());
    EXPECT_EQ(answer.status, 200u) << command << ": " << answer.body;
    return json::parse(answer.body, nullptr, false);
  }

  // The crash and log folders are left out on purpose: the host has to make them, and the test of
  // --help and --version checks that they stay absent.
  void SetUp() override {
    fs::create_directories(data());
    fs::create_directories(home());
  }

  vorn::testing::TempDir temp_;
};

// Each case needs two hosts on one data folder. The first is told to fail, then its signal, its
// panic file and its log are checked. The second finds the run record left behind, reports that
// run as an exit record next to the panic record, and deletes both once they are acknowledged.
TEST_F(CrashHostTest, EachFatalFailureLeavesAPanicRecordThatTheNextStartTakes) {
  using ::testing::Eq;
  using ::testing::StartsWith;
  // The fields how and on go to the test command: the kind of failure and the thread it happens
  // on. signal is what must end the process, SIGABRT also for terminate and panic. Without a
  // location_prefix the record's location must be null.
  struct Case {
    std::string command;
    std::string how;
    std::string on;
    int signal;
    ::testing::Matcher<std::string> message;
    std::optional<std::string> location_prefix;
    std::string thread;
  };
  // The fault address of an overflow is wherever the stack ended.
  const auto overflowed = StartsWith("SIGSEGV: invalid memory access at 0x");
  // Just the explicit panic knows its place in the source, so it alone expects a location. The
  // four overflow cases differ in the thread that overflows, because each thread needs a signal
  // stack of its own.
  const Case cases[] = {
      {"test_crash", "segv", "thread", SIGSEGV, Eq("SIGSEGV: invalid memory access at 0x0"),
       std::nullopt, "vorn-test-crash"},
      {"test_crash", "abort", "thread", SIGABRT, Eq("SIGABRT: aborted"), std::nullopt,
       "vorn-test-crash"},
      {"test_crash", "terminate", "thread", SIGABRT, Eq("test crash Authorization: Bearer ***"),
       std::nullopt, "vorn-test-crash"},
      {"test_crash", "panic", "thread", SIGABRT, Eq("test panic password=***"),
       "host/app/testing/crash_host_main.cpp:", "vorn-test-crash"},
      // With its stack gone, a thread can only report on a stack of its own.
      {"test_crash", "overflow", "thread", SIGSEGV, overflowed, std::nullopt, "vorn-test-crash"},
      {"test_crash", "overflow", "here", SIGSEGV, overflowed, std::nullopt, "vorn-bridge"},
      {"test_crash_blocking", "overflow", "here", SIGSEGV, overflowed, std::nullopt,
       "vorn-blocking"},
      {"test_crash", "overflow", "main", SIGSEGV, overflowed, std::nullopt, "main"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.how + " on " + c.on);
    // The cases share one folder. Emptying it keeps the count of panic files at one per case and
    // stops log lines of an earlier case from satisfying the searches below.
    fs::remove_all(data());
    fs::create_directories(data());
    std::int64_t started_at = 0;
    {
      HostProcess host = start();
      // Ties the later records to this run: the panic may not be dated before it, and the exit
      // record must repeat it.
      started_at = json::parse(read_text(crash() / "run.json")).at("started_at");
      const bridge::testing::BridgeClient client(host.port(), host.token());
      const auto answer = client.invoke(c.command, json{{"how", c.how}, {"on", c.on}}.dump());
      // Status 0 means that no response arrived at all.
      EXPECT_EQ(answer.status, 0u) << "the process died before answering: " << answer.body;
      const auto status = host.wait(kExitTimeout);
      // A host still running after the timeout gives no value, so the test has to stop here before
      // the status is read.
      ASSERT_TRUE(status.has_value());
      // The process must die by the signal itself. This shows that recording the failure does not
      // turn it into an ordinary exit with a code.
      ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
      EXPECT_EQ(WTERMSIG(*status), c.signal);
    }

    const auto panics = crash_files(crash(), "panic-");
    // terminate and panic also go down by SIGABRT, which leaves a record of its own when it is
    // raised alone. One file means that the abort at the end added no second record.
    ASSERT_EQ(panics.size(), 1u);
    const json panic = json::parse(read_text(crash() / panics[0]));
    EXPECT_EQ(panic.at("kind"), "crash");
    EXPECT_EQ(panic.at("source"), "native");
    EXPECT_GE(panic.at("at").get<std::int64_t>(), started_at);
    // The file name repeats the record's own time: with at 1234 the file is panic-1234.json.
    EXPECT_EQ(panics[0], "panic-" + std::to_string(panic.at("at").get<std::int64_t>()) + ".json");
    EXPECT_THAT(panic.at("message").get<std::string>(), c.message);
    EXPECT_EQ(panic.at("thread"), c.thread);
    if (c.location_prefix) {
      EXPECT_TRUE(panic.at("location").get<std::string>().starts_with(*c.location_prefix))
          << panic.at("location");
    } else {
      EXPECT_TRUE(panic.at("location").is_null());
    }
    EXPECT_TRUE(fs::exists(crash() / "run.json")) << "a crash is no clean end";
    EXPECT_NE(logs().find("ERROR app.panic at="), std::string::npos);
    // Redaction must hold for the log as well as for the record, so neither raw value may show up
    // there.
    EXPECT_EQ(logs().find("abcdefgh12345678"), std::string::npos);
    EXPECT_EQ(logs().find("hunter22"), std::string::npos);

    HostProcess next = start();
    const json taken = invoke(next, "crash_take", json::object());
    // One record for the ended run and one for the panic. "exit-" sorts before "panic-", so the
    // exit record comes first whatever the times are.
    ASSERT_EQ(taken.size(), 2u) << taken;
    EXPECT_TRUE(taken[0].at("name").get<std::string>().starts_with("exit-"));
    // A run that left no panic record is reported as "killed" instead, as the next test shows.
    EXPECT_EQ(taken[0].at("record").at("exit"), "panic");
    EXPECT_EQ(taken[0].at("record").at("started_at"), started_at);
    EXPECT_EQ(taken[1].at("name"), panics[0]);
    EXPECT_EQ(taken[1].at("record"), panic);
    EXPECT_NE(logs().find("WARN  app.previous_exit kind=panic"), std::string::npos);

    // Taking the records does not remove them; they go when they are acknowledged by name.
    invoke(next, "crash_ack", {{"names", {taken[0].at("name"), taken[1].at("name")}}});
    EXPECT_EQ(invoke(next, "crash_take", json::object()), json::array());
    // Looks at the disk too, since an empty answer alone would not prove that the file is gone.
    EXPECT_TRUE(crash_files(crash(), "panic-").empty());
  }
}

// SIGKILL cannot be caught, so the host writes nothing as it dies and the next start has just
// run.json to go by.
TEST_F(CrashHostTest, AKilledRunIsRecordedAsKilledAtTheNextStart) {
  std::int64_t started_at = 0;
  {
    HostProcess host = start();
    const json run = json::parse(read_text(crash() / "run.json"));
    started_at = run.at("started_at");
    // Until the first heartbeat alive_at equals started_at, which is why the times further down
    // can be compared exactly.
    EXPECT_EQ(run.at("alive_at"), started_at);
    EXPECT_TRUE(run.at("ending").is_null());
    host.send_signal(SIGKILL);
    const auto status = host.wait(kExitTimeout);
    ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
  }
  HostProcess next = start();
  const json taken = invoke(next, "crash_take", json::object());
  ASSERT_EQ(taken.size(), 1u) << taken;
  const json& exit = taken[0].at("record");
  EXPECT_EQ(exit.at("kind"), "exit");
  EXPECT_EQ(exit.at("exit"), "killed");
  EXPECT_EQ(exit.at("started_at"), started_at);
  // The killed run is dated by its last sign of life, not by its discovery. Here that is the start
  // itself, so run_sec is 0 and detected_at is the one time that may be later.
  EXPECT_EQ(exit.at("at"), started_at) << "no heartbeat within the first 30 s";
  EXPECT_EQ(exit.at("run_sec"), 0);
  EXPECT_GE(exit.at("detected_at").get<std::int64_t>(), started_at);
  invoke(next, "crash_ack", {{"names", {taken[0].at("name")}}});
  EXPECT_EQ(invoke(next, "crash_take", json::object()), json::array());
}

// A quit, an interrupt and a terminal hang-up all end the host through its
// exit procedure.
TEST_F(CrashHostTest, ACleanExitLeavesNoRunRecordAndTheNextStartRecordsNothing) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    {
      HostProcess host = start();
      // Proves that the run record existed, so that its absence after the exit means it was
      // removed.
      ASSERT_TRUE(fs::exists(crash() / "run.json"));
      host.send_signal(signal);
      const auto status = host.wait(kExitTimeout);
      // The signal has to lead to a normal exit with code 0, not to a death by that signal.
      ASSERT_TRUE(status && WIFEXITED(*status)) << status.value_or(-1);
      EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
    EXPECT_FALSE(fs::exists(crash() / "run.json"));
    EXPECT_NE(logs().find("INFO  app.exit"), std::string::npos);

    HostProcess next = start();
    EXPECT_EQ(invoke(next, "crash_take", json::object()), json::array());
    EXPECT_EQ(logs().find("app.previous_exit"), std::string::npos);
    // The folder is not emptied between passes. If this host did not end cleanly as well, its run
    // record would make the next pass find an abnormal exit and log it.
    next.send_signal(SIGTERM);
    EXPECT_TRUE(next.wait(kExitTimeout).has_value());
  }
}

// The caller gets a fixed error code, while the text of the exception, redacted, goes into the
// record.
TEST_F(CrashHostTest, ABodyThatThrowsLeavesAPanicRecordAndTheHostGoesOn) {
  HostProcess host = start();
  const bridge::testing::BridgeClient client(host.port(), host.token());
  const auto answer = client.invoke("test_throw", "{}");
  EXPECT_EQ(answer.status, 400U);
  EXPECT_EQ(answer.body, "io.task_failed");
  const json taken = invoke(host, "crash_take", json::object());
  // The host that wrote the record also hands it out. There is no exit record, because this run
  // has not ended.
  ASSERT_EQ(taken.size(), 1U) << taken;
  const json& record = taken[0].at("record");
  EXPECT_EQ(record.at("kind"), "crash");
  EXPECT_EQ(record.at("message"), "command test_throw failed: test failure token=***");
  EXPECT_EQ(record.at("thread"), "vorn-blocking");
  // A failure recorded this way carries no source location, so the log line shows "?" in its
  // place.
  EXPECT_NE(logs().find("ERROR app.panic at=?"), std::string::npos);
  // Surviving the failure must leave the normal exit intact: SIGTERM still ends the host with code
  // 0.
  host.send_signal(SIGTERM);
  const auto status = host.wait(kExitTimeout);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// The output and exit status of the host started with `arguments`.
std::pair<std::string, int> run_with(const std::string& arguments, const fs::path& data) {
  // The shell sets VORN_DATA_DIR for this one command and sends error output into the same pipe,
  // so the complaint about an unknown argument is captured like normal output.
  const std::string command =
      "VORN_DATA_DIR='" + data.string() + "' '" + VORN_CRASH_HOST + "' " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  std::array<char, 512> chunk{};
  // One read holds at most 511 characters and the terminator; a longer line is put together over
  // several passes.
  while (pipe != nullptr && std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) {
    output += chunk.data();
  }
  // A pipe that did not open gives -1, which WIFEXITED does not accept as an exit, so the code
  // returned is -1 and matches no case.
  const int status = pipe != nullptr ? ::pclose(pipe) : -1;
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST_F(CrashHostTest, HelpVersionAndUnknownArgumentsAnswerWithoutStarting) {
  struct Case {
    const char* arguments;
    const char* output_starts;
    int status;
  };
  // Asking for help or the version succeeds, an unknown argument ends with 2. Just the beginning
  // of the output is compared, so the text after it is free to change.
  const Case cases[] = {
      {"--help", "usage: vorn [--headless]", 0},
      {"--version", "vorn 0.", 0},
      {"--bogus", "vorn: unknown argument '--bogus'\nusage: vorn", 2},
  };
  for (const Case& c : cases) {
    const auto [output, status] = run_with(c.arguments, data());
    EXPECT_TRUE(output.starts_with(c.output_starts)) << c.arguments << ": " << output;
    EXPECT_EQ(status, c.status) << c.arguments;
  }
  EXPECT_FALSE(fs::exists(crash())) << "nothing of a run was started";
  EXPECT_FALSE(fs::exists(data() / "logs"));
}

// A file-size limit (a quota, a full small volume) must fail the write that
// meets it, not end the host with SIGXFSZ halfway through a line, and the
// line must not stay half written.
TEST_F(CrashHostTest, AWriteBeyondTheFileSizeLimitFailsTheCommandNotTheProcess) {
  const fs::path vault = temp_.path() / "vault";
  fs::create_directories(vault);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // 1 << 20 is 1 MiB. The hard limit stays as it was, because a process without privileges could
  // not raise it again and the test must restore its own limit.
  small.rlim_cur = 1 << 20;
  // The host inherits the limit; the test gives its own back at once.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // An optional lets the host be created inside the try block, under the small limit, and still be
  // used after it.
  std::optional<HostProcess> host;
  // If the start throws, the old limit is put back before the exception leaves; otherwise later
  // tests in this process would run under the small one.
  try {
    host.emplace(VORN_CRASH_HOST, data(), home());
  } catch (...) {
    ::setrlimit(RLIMIT_FSIZE, &saved);
    throw;
  }
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);

  // The answer is the folder to write to. It goes back to the host as dir and is joined to the
  // vault path below.
  const json dir = invoke(*host, "lecture_open", {{"vault", vault}, {"folder", "2024-03-05 0930"}});
  const json row = {{"vault", vault}, {"dir", dir}, {"file", "events.jsonl"}};
  const bridge::testing::BridgeClient client(host->port(), host->token());
  json big = row;
  // 2 << 20 is 2 MiB, twice the limit. The first half could still be written, and that is the part
  // that must not stay.
  big["line"] = std::string(2 << 20, 'x');
  const auto refused = client.invoke("lecture_append", big.dump());
  EXPECT_EQ(refused.status, 400u);
  EXPECT_THAT(refused.body, ::testing::StartsWith("lecture.write_failed"));
  // file_size throws for a missing file, so this also shows that the file exists, at length 0.
  EXPECT_EQ(fs::file_size(vault / dir.get<std::string>() / "events.jsonl"), 0u)
      << "half a line was left behind";
  json small_row = row;
  small_row["line"] = "{}";
  // A short line to the same file must still go through after the refusal. A successful append
  // answers with null.
  EXPECT_EQ(invoke(*host, "lecture_append", small_row), nullptr) << "the host still serves";
  // A wait of zero just asks whether the process has ended; no value means that it still runs.
  EXPECT_FALSE(host->wait(0ms).has_value());
}

}  // namespace
}  // namespace vorn
