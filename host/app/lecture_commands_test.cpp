// The lecture commands through the real bridge: argument shapes, results and
// error strings as the page sees them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/testing/bridge_harness.h"
#include "store/lecture_test_support.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

class LectureCommands : public ::testing::Test {
 protected:
  // The answer's JSON, or the error text as a JSON string for a 400.
  Json call(std::string_view command, const Json& args) const {
    // Errors become strings with an `error: ` prefix, so a test can compare success and refusal in
    // the same way. The final parse does not throw; text that is not JSON gives a discarded value
    // that fails the comparison.
    const auto answer = harness_.client().invoke(command, args.dump());
    if (answer.status == 400) return Json("error: " + answer.body);
    EXPECT_EQ(answer.status, 200U) << command << ": " << answer.body;
    return Json::parse(answer.body, nullptr, false);
  }
  Json with_vault(Json args) const {
    args["vault"] = vault_.vault();
    return args;
  }

  testing::BridgeHarness harness_;
  testing::TestVault vault_;
};

// The steps build on each other: the folder opened first is written, listed and moved, and later
// calls use the path that each step answered.
TEST_F(LectureCommands, CarryALectureThroughItsLife) {
  const Json dir = call("lecture_open", with_vault({{"folder", "2024-03-05 0930"}}));
  ASSERT_EQ(dir, ".vorn/recordings/2024-03-05 0930");
  const Json file = with_vault({{"dir", dir}, {"file", "lecture.json"}});
  EXPECT_EQ(call("lecture_read", file), nullptr);
  // `expect` states what the caller believes the file holds. Null means no file yet, which agrees
  // with the null read just before, so the write goes through.
  EXPECT_EQ(call("lecture_write", with_vault({{"dir", dir},
                                              {"file", "lecture.json"},
                                              {"content", R"({"startedAt":5,"title":"T"})"},
                                              {"expect", nullptr}})),
            nullptr);
  // The file now holds the first content and not `{}`, so the write is refused as a conflict; the
  // read that follows shows that the first content was kept.
  EXPECT_EQ(call("lecture_write", with_vault({{"dir", dir},
                                              {"file", "lecture.json"},
                                              {"content", "{}"},
                                              {"expect", {{"content", "{}"}}}})),
            "error: lecture.conflict");
  EXPECT_EQ(call("lecture_read", file), R"({"startedAt":5,"title":"T"})");
  EXPECT_EQ(call("lecture_append",
                 with_vault({{"dir", dir}, {"file", "events.jsonl"}, {"line", "{}\r\n"}})),
            nullptr);
  EXPECT_EQ(call("lecture_write_generated",
                 with_vault({{"dir", dir}, {"file", "qa.md"}, {"content", "# Q"}})),
            "qa.md");
  // Start time and title come from the `lecture.json` written above; the folder is null because
  // the lecture is still under `.vorn/recordings`.
  EXPECT_EQ(call("lecture_list", with_vault({})),
            Json::parse(R"([{"dir":".vorn/recordings/2024-03-05 0930","title":"T",
                "folder":null,"startedAt":5,"endedAt":null}])"));

  vault_.lecture("Algebra");
  const Json moved = call("lecture_move", with_vault({{"dir", dir}, {"folder", "Algebra"}}));
  EXPECT_EQ(moved, "Algebra/2024-03-05 0930");
  EXPECT_EQ(call("lecture_read", with_vault({{"dir", dir}, {"file", "qa.md"}})), nullptr)
      << "the old place is empty";
  // A late append to the old path is told that the lecture has moved, so a page still holding that
  // path learns of it instead of writing there.
  EXPECT_EQ(call("lecture_append",
                 with_vault({{"dir", dir}, {"file", "events.jsonl"}, {"line", "late"}})),
            "error: lecture.moved");
  EXPECT_EQ(call("lecture_reveal", with_vault({{"dir", moved}, {"file", "x.md"}})),
            "error: lecture.bad_file");
  EXPECT_EQ(call("lecture_trash", with_vault({{"dir", moved}})), "error: lecture.not_implemented");
}

TEST_F(LectureCommands, RegisterAudioPartsWithTheFileServer) {
  // 44 bytes of header, then samples at 32 bytes per millisecond: 64000 bytes last 2000 ms and 32
  // bytes last 1 ms. A plain sort by name would put `audio-2.wav` first, since `-` sorts before
  // `.`, but the parts must come back in recording order.
  vault_.put("Algebra/L/audio-2.wav", std::string(44 + 64000, '\0'));
  vault_.put("Algebra/L/audio.wav", std::string(44 + 32, '\0'));
  const Json parts = call("lecture_audio_files", with_vault({{"dir", "Algebra/L"}}));
  ASSERT_TRUE(parts.is_array()) << parts;
  ASSERT_EQ(parts.size(), 2U) << parts;
  const fs::path first = vault_.root() / "Algebra/L/audio.wav";
  EXPECT_EQ(parts[0]["path"], first.string());
  EXPECT_EQ(parts[0]["durationMs"], 1);
  EXPECT_EQ(parts[1]["durationMs"], 2000);
  for (const Json& part : parts) {
    const auto url = part["url"].get<std::string>();
    // Each address must lead the file server back to the very path listed beside it.
    EXPECT_EQ(harness_.files().find(url), fs::path(part["path"].get<std::string>())) << url;
  }
  const auto served = harness_.client().send({"GET", parts[0]["url"].get<std::string>()});
  EXPECT_EQ(served.status, 200U);
  EXPECT_EQ(served.body.size(), 44U + 32U);
}

// The recording lands in a new part of a lecture inside the vault; a start
// that is refused creates nothing.
TEST_F(LectureCommands, ARecordingStartsOnlyInsideALectureOfTheVault) {
  const fs::path lecture = vault_.lecture("Algebra/L1");
  // An earlier part already takes the first name, so the next recording has to become part 2.
  vault_.put("Algebra/L1/audio.opus", "an earlier part");
  // The socket must stay open during the test: `errors` is a channel argument, and without an open
  // socket each start would be refused before its body ran.
  const bridge::testing::SocketClient page(harness_.port(), harness_.token());
  const Json errors = {{"socket", page.socket_id()}, {"id", 1}};
  auto start = [&](const std::string& vault, const std::string& dir, const Json& format) {
    return call("lecture_audio_start",
                {{"vault", vault}, {"dir", dir}, {"format", format}, {"errors", errors}});
  };
  struct Case {
    std::string vault;
    std::string dir;
    Json format;
    const char* answer;
  };
  // Each row spoils one thing: an unsupported format, a vault path that is not absolute, a folder
  // that climbs out through `..`, and a lecture that does not exist.
  const Case refused[] = {
      {vault_.vault(), "Algebra/L1", "mp3", "error: lecture.write_failed"},
      {"relative/vault", "Algebra/L1", "wav", "error: lecture.bad_vault"},
      {vault_.vault(), "Algebra/../../L1", "wav", "error: lecture.bad_path"},
      {vault_.vault(), "Missing/L1", "wav", "error: lecture.bad_path"},
  };
  for (const Case& c : refused) EXPECT_EQ(start(c.vault, c.dir, c.format), c.answer) << c.dir;
  EXPECT_FALSE(fs::exists(lecture / "audio-2.wav"));

  // With a null format the recording is Opus, as the `audio-2.opus` checked below shows.
  EXPECT_EQ(start(vault_.vault(), "Algebra/L1", nullptr), nullptr);
  EXPECT_EQ(start(vault_.vault(), "Algebra/L1", "wav"), "error: lecture.write_failed")
      << "one recording at a time";
  EXPECT_EQ(call("lecture_audio_stop", Json::object()), nullptr);
  // The new part must not replace or extend the earlier one.
  EXPECT_EQ(vault_.get("Algebra/L1/audio.opus"), "an earlier part");
  EXPECT_TRUE(fs::exists(lecture / "audio-2.opus"));
  EXPECT_FALSE(fs::exists(lecture / "audio-3.opus"));
}

// Two pages appending to one file at once: every line arrives whole.
TEST_F(LectureCommands, DiscardAndRecoverAnswerWhatThePageReads) {
  const Json empty = call("lecture_open", with_vault({{"folder", "empty"}}));
  // True means that the folder was discarded. A folder that was never there answers false, which
  // is not an error, while a bad vault is.
  EXPECT_EQ(call("lecture_discard", with_vault({{"dir", empty}})), true);
  EXPECT_EQ(call("lecture_discard", with_vault({{"dir", "未分类/x"}})), false);
  EXPECT_EQ(call("lecture_discard", {{"vault", "relative"}, {"dir", empty}}),
            "error: lecture.bad_vault");

  const std::string dir = ".vorn/recordings/crashed";
  vault_.put(dir + "/lecture.json", R"({"version":1,"startedAt":5,"folder":"Algebra"})");
  vault_.put(dir + "/sentences.jsonl", "{\"t\":\"s\",\"id\":1}\n");
  // Moves the write times 30 seconds into the past, so the folder does not look like one that is
  // still being written.
  for (const auto& entry : fs::directory_iterator(vault_.root() / dir)) {
    fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::seconds(30));
  }
  // Parsed keeping the order in which the host wrote the keys.
  const auto recovered = nlohmann::ordered_json::parse(
      harness_.client()
          .invoke("lecture_recover", with_vault({{"exclude", Json::array()}}).dump())
          .body);
  ASSERT_TRUE(recovered.is_array()) << recovered;
  ASSERT_EQ(recovered.size(), 1U);
  const auto& record = recovered[0];
  // The reply is parsed apart from `call`, because plain `nlohmann::json` sorts its keys and would
  // hide the order compared here.
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  // The page reads the keys in this order.
  EXPECT_EQ(keys, (std::vector<std::string>{"dir", "folder", "startedAt", "endedAt", "sentences",
                                            "audioOnly"}));
  EXPECT_EQ(record["dir"], dir);
  EXPECT_EQ(record["folder"], "Algebra");
  EXPECT_EQ(record["startedAt"], 5);
  EXPECT_EQ(record["sentences"], 1);
  EXPECT_EQ(record["audioOnly"], false);
  // A second pass finds nothing, so a recovered lecture is reported once.
  EXPECT_EQ(call("lecture_recover", with_vault({{"exclude", Json::array()}})), Json::array());
}

TEST_F(LectureCommands, ConcurrentAppendsKeepLinesWhole) {
  vault_.lecture("Algebra/L");
  constexpr int kLines = 60;
  // Each writer uses one letter and lines of 3000 to 3059 bytes, so a torn or mixed line can be
  // recognised by its content. A failed `ASSERT` leaves only this writer, and the line count at
  // the end would then fall short.
  auto writer = [&](char fill) {
    for (int i = 0; i < kLines; ++i) {
      const Json args = with_vault({{"dir", "Algebra/L"},
                                    {"file", "sentences.jsonl"},
                                    {"line", std::string(3000 + i, fill)}});
      const auto answer = harness_.client().invoke("lecture_append", args.dump());
      ASSERT_EQ(answer.status, 200U) << answer.body;
    }
  };
  {
    // Leaving the scope joins both threads, so the file is read only after the last append has
    // been answered.
    std::jthread a(writer, 'a');
    std::jthread b(writer, 'b');
  }
  const std::string text = vault_.get("Algebra/L/sentences.jsonl").value_or("");
  int lines = 0;
  // Walks the file line by line. Every line, the last included, must end in a newline, be at least
  // 3000 bytes long and repeat its first letter throughout. A missing file reads as empty text and
  // fails the final count of 120.
  for (std::size_t start = 0; start < text.size(); ++lines) {
    const std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string_view line(text.data() + start, end - start);
    ASSERT_GE(line.size(), 3000U);
    ASSERT_EQ(line.find_first_not_of(line.front()), std::string_view::npos) << "mixed line";
    start = end + 1;
  }
  EXPECT_EQ(lines, 2 * kLines);
}

}  // namespace
}  // namespace vorn
