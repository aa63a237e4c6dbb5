/*
 * Runs lecture_recover on vaults filled by hand and checks both the returned list and the files
 * left on disk. Each lecture is written first and then aged by setting its modification times
 * back, because a write sets the time to now and recovery passes over anything newer than 15 s.
 * Files written after the aging are therefore fresh on purpose.
 */
#include "store/lecture_recover.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "store/lecture_test_support.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TestVault;

// The same number as startedAt in kOpenRecord; change both together.
constexpr std::int64_t kStartedAt = 1'700'000'000'000;
// The key order matters to the checks: sorted keys would put endedAt before version, and zExtra
// after `recovered`.
constexpr std::string_view kOpenRecord = R"({
  "version": 1,
  "id": "abc",
  "startedAt": 1700000000000,
  "endedAt": null,
  "title": "Week 1",
  "sentences": 0,
  "folder": null,
  "zExtra": {}
})";

// Counted back from now, so a slow test run only makes the file older and cannot bring it back
// under the idle limit.
void age(const fs::path& file, std::chrono::seconds by) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - by);
}

// Every file of the lecture last written `by` ago.
void age_all(const fs::path& lecture, std::chrono::seconds by) {
  // Includes lecture.json, whose time also counts towards idleness.
  for (const auto& entry : fs::directory_iterator(lecture)) age(entry.path(), by);
}

// Reads the time back from disk, with the same rounding down as recovery, so end times can be
// compared exactly whatever precision the file system keeps.
std::int64_t mtime_ms(const fs::path& file) {
  struct stat info {};
  ::stat(file.c_str(), &info);
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

// The record must exist, since the result of get is dereferenced without a test.
nlohmann::ordered_json record_of(const TestVault& vault, const std::string& dir) {
  return nlohmann::ordered_json::parse(*vault.get(dir + "/lecture.json"));
}

// A failed recovery marks the test as failed and yields an empty list, so a test that expects
// nothing cannot pass because of an error.
std::vector<RecoveredLecture> recover(const TestVault& vault,
                                      const std::vector<std::string>& exclude = {}) {
  auto result = lecture_recover(vault.vault(), exclude);
  EXPECT_TRUE(result.has_value()) << result.error().text();
  return result.value_or(std::vector<RecoveredLecture>{});
}

// Holds three distinct committed sentences: ids 1, 2 and the string "2". The amended row repeats
// id 1, and the row of kind "p" does not count.
constexpr std::string_view kThreeSentences =
    "{\"t\":\"s\",\"id\":1,\"text\":\"a\"}\n"
    "{\"t\":\"s\",\"id\":2,\"text\":\"b\"}\n"
    "{\"t\":\"s\",\"id\":1,\"text\":\"a, amended\"}\n"
    "{\"t\":\"p\",\"id\":9,\"text\":\"partial\"}\n"
    "{\"t\":\"s\",\"id\":\"2\",\"text\":\"c\"}\n";

TEST(LectureRecover, WaitsUntilTheLectureIsIdleThenClosesItOnce) {
  TestVault vault;
  const std::string dir = ".vorn/recordings/L";
  const fs::path lecture = vault.lecture(dir);
  vault.put(dir + "/lecture.json", kOpenRecord);
  vault.put(dir + "/sentences.jsonl", kThreeSentences);
  age(lecture / "lecture.json", 60s);
  // The newest file decides: the record is 60 s old, but 5 s is under the limit of 15 s.
  age(lecture / "sentences.jsonl", 5s);
  EXPECT_TRUE(recover(vault).empty());
  EXPECT_TRUE(record_of(vault, dir)["endedAt"].is_null());

  // Now the newest file is 20 s old, and its time is the expected end.
  age(lecture / "sentences.jsonl", 20s);
  const std::int64_t content_time = mtime_ms(lecture / "sentences.jsonl");
  const auto recovered = recover(vault);
  ASSERT_EQ(recovered.size(), 1U);
  EXPECT_EQ(recovered[0].dir, dir);
  EXPECT_EQ(recovered[0].folder, std::nullopt);
  EXPECT_EQ(recovered[0].started_at, kStartedAt);
  EXPECT_EQ(recovered[0].ended_at, content_time);
  EXPECT_EQ(recovered[0].sentences, 3U);
  EXPECT_FALSE(recovered[0].audio_only);

  const auto record = record_of(vault, dir);
  EXPECT_EQ(record["endedAt"], content_time);
  EXPECT_EQ(record["sentences"], 3);
  EXPECT_EQ(record["recovered"], true);
  // Keys keep their order and the two-space layout; `recovered` comes last.
  EXPECT_EQ(*vault.get(dir + "/lecture.json"), record.dump(2));
  EXPECT_EQ(record.begin().key(), "version");
  EXPECT_EQ((--record.end()).key(), "recovered");

  // Recovery has just rewritten lecture.json. Without aging it again, the idle limit would empty
  // the list, not the endedAt this step is about.
  age_all(lecture, 60s);
  EXPECT_TRUE(recover(vault).empty());
}

TEST(LectureRecover, NotesAloneDoNotDelayRecovery) {
  TestVault vault;
  const std::string dir = "Algebra/L";
  const fs::path lecture = vault.lecture(dir);
  vault.put(dir + "/lecture.json", kOpenRecord);
  vault.put(dir + "/sentences.jsonl", kThreeSentences);
  age_all(lecture, 30s);
  // Both files are new at the time of recovery, yet neither name counts as content, so the lecture
  // still looks 30 s old.
  vault.put(dir + "/notes.md", "written just now");
  vault.put(dir + "/transcript.generated.md", "and this");
  const auto recovered = recover(vault);
  ASSERT_EQ(recovered.size(), 1U);
  EXPECT_EQ(recovered[0].dir, dir);
}

TEST(LectureRecover, EndsNoEarlierThanTheStart) {
  TestVault vault;
  const std::string dir = "未分类/L";
  const fs::path lecture = vault.lecture(dir);
  // One hour ahead in milliseconds, while the content is 30 s old, so the later of the two is the
  // start.
  const std::int64_t future = mtime_ms(vault.root()) + 3'600'000;
  // Has no endedAt key at all, which counts as unended just like null.
  vault.put(dir + "/lecture.json",
            R"({"version": 1, "startedAt": )" + std::to_string(future) + R"(, "folder": "X"})");
  vault.put(dir + "/sentences.jsonl", kThreeSentences);
  age_all(lecture, 30s);
  const auto recovered = recover(vault);
  ASSERT_EQ(recovered.size(), 1U);
  EXPECT_EQ(recovered[0].ended_at, future);
  EXPECT_EQ(recovered[0].folder, "X");
}

TEST(LectureRecover, CountsDistinctCommittedSentencesAndIgnoresATornLine) {
  TestVault vault;
  const std::string dir = ".vorn/recordings/L";
  const fs::path lecture = vault.lecture(dir);
  vault.put(dir + "/lecture.json", kOpenRecord);
  // The row with id 4 is cut off and does not parse, so the count stays at 3.
  vault.put(dir + "/sentences.jsonl", std::string(kThreeSentences) + "{\"t\":\"s\",\"id\":4,\"te");
  age_all(lecture, 30s);
  const auto recovered = recover(vault);
  ASSERT_EQ(recovered.size(), 1U);
  EXPECT_EQ(recovered[0].sentences, 3U);
}

TEST(LectureRecover, MakesARecordFromAudioAlone) {
  TestVault vault;
  const std::string dir = ".vorn/recordings/Crashed";
  const fs::path lecture = vault.lecture(dir);
  // A 44-byte header and 3200 bytes of audio. Only the size matters to recovery, so the bytes can
  // be anything.
  vault.put(dir + "/audio.wav", std::string(44 + 3200, 'w'));
  age_all(lecture, 30s);
  const std::int64_t audio_time = mtime_ms(lecture / "audio.wav");
  const auto recovered = recover(vault);
  ASSERT_EQ(recovered.size(), 1U);
  EXPECT_TRUE(recovered[0].audio_only);
  EXPECT_EQ(recovered[0].started_at, audio_time);
  EXPECT_EQ(recovered[0].ended_at, audio_time);
  EXPECT_EQ(recovered[0].sentences, 0U);
  // Compared as text below, so the order of the keys is checked along with the values.
  const auto expected = nlohmann::ordered_json::parse(R"({
    "version": 1, "startedAt": 0, "endedAt": 0, "title": null, "titleEdited": false,
    "sentences": 0, "folder": null,
    "context": {"version": 1, "topic": "", "terms": [], "materials": []},
    "recovered": true})");
  auto record = record_of(vault, dir);
  // The times differ from run to run, so they are set to the zeros of the expected record.
  record["startedAt"] = 0;
  record["endedAt"] = 0;
  EXPECT_EQ(record.dump(), expected.dump());
}

TEST(LectureRecover, SkipsWhatItMustNotTouch) {
  struct Case {
    std::string label;
    std::string dir;
    std::string file;
    std::string bytes;
  };
  // Each case differs from a recoverable lecture in one point. The 99-byte WAV file, for one, has
  // 55 bytes beyond its header, so only its place outside the recordings folder rules it out.
  const std::vector<Case> cases = {
      {"header-only audio", ".vorn/recordings/L", "audio.opus", std::string(93, 'o')},
      {"audio without record outside recordings", "Algebra/L", "audio.wav", std::string(99, 'w')},
      {"ended record", ".vorn/recordings/L", "lecture.json",
       R"({"version": 1, "startedAt": 1, "endedAt": 2})"},
      {"other version", ".vorn/recordings/L", "lecture.json", R"({"version": 2})"},
      {"broken record", ".vorn/recordings/L", "lecture.json", "{\"version\": 1,"},
      {"only notes", ".vorn/recordings/L", "notes.md", "n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new vault for each case, since most of them use the same directory name.
    TestVault vault;
    const fs::path lecture = vault.lecture(c.dir);
    vault.put(c.dir + "/" + c.file, c.bytes);
    age_all(lecture, 30s);
    EXPECT_TRUE(recover(vault).empty());
    EXPECT_EQ(vault.get(c.dir + "/" + c.file), c.bytes);
    // Still a single entry, so neither a new record nor a temporary file was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(lecture), {}), 1);
  }
}

TEST(LectureRecover, ClosesButDoesNotReportALectureWithoutContent) {
  TestVault vault;
  const std::string dir = ".vorn/recordings/L";
  const fs::path lecture = vault.lecture(dir);
  vault.put(dir + "/lecture.json", kOpenRecord);
  age_all(lecture, 30s);
  // Without sentences or audio nothing is reported, but the record on disk is closed; its own
  // write time serves as the content time.
  EXPECT_TRUE(recover(vault).empty());
  EXPECT_EQ(record_of(vault, dir)["recovered"], true);
}

TEST(LectureRecover, SkipsExcludedDirectories) {
  TestVault vault;
  for (const std::string dir : {".vorn/recordings/A", "Algebra/B"}) {
    vault.put(dir + "/lecture.json", kOpenRecord);
    vault.put(dir + "/sentences.jsonl", kThreeSentences);
    age_all(vault.root() / dir, 30s);
  }
  // Backslashes on purpose: they are turned into slashes before the comparison, so A is skipped
  // and only B is recovered.
  const auto recovered = recover(vault, {".vorn\\recordings\\A"});
  ASSERT_EQ(recovered.size(), 1U);
  EXPECT_EQ(recovered[0].dir, "Algebra/B");
  EXPECT_EQ(recovered[0].folder, std::nullopt);
  EXPECT_TRUE(record_of(vault, ".vorn/recordings/A")["endedAt"].is_null());
}

// A lecture name swapped for a link to a lecture outside the vault: nothing
// there is written.
TEST(LectureRecover, DoesNotWriteThroughALink) {
  TestVault vault;
  TestVault outside;
  const std::string dir = ".vorn/recordings/L";
  const fs::path target = outside.lecture("Other/L");
  outside.put("Other/L/lecture.json", kOpenRecord);
  outside.put("Other/L/sentences.jsonl", kThreeSentences);
  // Idle, unended and with sentences, so the link is the only reason for it to be left alone.
  age_all(target, 30s);
  fs::create_directory_symlink(target, vault.root() / dir);
  EXPECT_TRUE(recover(vault).empty());
  EXPECT_EQ(outside.get("Other/L/lecture.json"), kOpenRecord);
}

TEST(LectureRecover, RefusesAnUnusableVault) {
  // A vault path that is not absolute gives an error, not an empty list.
  EXPECT_FALSE(lecture_recover("relative", {}).has_value());
}

}  // namespace
}  // namespace vorn
