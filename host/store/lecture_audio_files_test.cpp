/*
 * Checks the duration readers, the part name parser and the listing built on both. Small helpers
 * assemble Ogg pages byte by byte, so each Opus case can be cut short or altered at an exact
 * place. The duration tests work on strings and numbers alone, while the listing tests put such
 * files into a TestVault lecture and compare the names and durations that come back.
 */
#include "store/lecture_audio_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "store/lecture_audio_duration.h"
#include "store/lecture_test_support.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;
using testing::TestVault;

// Four different bytes, two of them above 0x7F, so a wrong byte order or a sign-extended char
// makes the serial differ.
constexpr std::uint32_t kSerial = 0x1234ABCD;
constexpr std::uint16_t kPreSkip = 312;
constexpr std::uint64_t kNoGranule = ~std::uint64_t{0};

// Lowest byte first: 312 in two bytes becomes 0x38 0x01.
void put_le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// One Ogg page as a muxer lays it out (the checksum is not looked at).
std::string ogg_page(std::uint32_t serial, std::uint64_t granule, const std::string& body,
                     std::uint8_t version = 0) {
  std::string page = "OggS";
  page.push_back(static_cast<char>(version));
  page.push_back(0);  // header type
  put_le(page, granule, 8);
  put_le(page, serial, 4);
  put_le(page, 0, 4);  // sequence number
  put_le(page, 0, 4);  // checksum
  std::string lacing;
  std::size_t left = body.size();
  // The segment table holds a 255 for each full 255 bytes and ends with a smaller value, 0 if
  // nothing is left. A body of 4096 bytes gives sixteen 255s and a 16, so 17 entries. The entry
  // count must fit one byte, which limits bodies to less than 255 * 255 = 65025 bytes.
  while (left >= 255) {
    lacing.push_back(static_cast<char>(255));
    left -= 255;
  }
  lacing.push_back(static_cast<char>(left));
  page.push_back(static_cast<char>(lacing.size()));
  return page + lacing + body;
}

// The body is 19 bytes long and needs one table entry, so the page takes 27 + 1 + 19 = 47 bytes
// and the pre-skip lands at offset 38, where the reader expects it.
std::string opus_head(std::uint16_t pre_skip = kPreSkip) {
  std::string body = "OpusHead";
  body.push_back(1);  // version
  body.push_back(1);  // channels
  put_le(body, pre_skip, 2);
  put_le(body, 48000, 4);
  put_le(body, 0, 2);  // gain
  body.push_back(0);   // mapping family
  return ogg_page(kSerial, 0, body);
}

// Head, tags, then one page per second of audio.
std::string opus_file(int seconds, std::size_t packet_bytes = 200) {
  // The explicit length 12 keeps the four zero bytes, at which a plain literal would end.
  std::string file = opus_head() + ogg_page(kSerial, 0, std::string("OpusTags\0\0\0\0", 12));
  for (int s = 1; s <= seconds; ++s) {
    // The granule counts the pre-skip too, so after the reader subtracts it, page s ends at
    // exactly s * 1000 ms.
    file += ogg_page(kSerial, 48000ULL * s + kPreSkip, std::string(packet_bytes, 'a'));
  }
  return file;
}

// Cuts head and tail as opus_file_duration_ms does, but from memory.
std::optional<std::uint64_t> duration_of(const std::string& file) {
  const std::string head = file.substr(0, kOpusHeadBytes);
  const std::size_t tail = std::min(file.size(), kOpusTailBytes);
  return opus_duration_ms(head, std::string_view(file).substr(file.size() - tail));
}

TEST(OpusDuration, TakesTheLastCompletePageOfTheStream) {
  const std::string five = opus_file(5);
  const std::string last_page = ogg_page(kSerial, 48000ULL * 6 + kPreSkip, "xyz");
  struct Case {
    const char* name;
    std::string file;
    std::optional<std::uint64_t> ms;
  };
  // Pages added after the five seconds must be passed over unless they are complete, of the same
  // stream and version, and carry a granule. The pattern inside a body has only 8 bytes from its
  // start to the end of the file, so it is refused and the page around it counts: (480 - 312) / 48
  // = 3. The full head page is 47 bytes: cut to 39 it lacks half of the pre-skip, and cut to 45 it
  // passes the head check but is no longer a complete page.
  const Case cases[] = {
      {"five seconds", five, 5000},
      {"cut inside the last body", five + last_page.substr(0, last_page.size() - 1), 5000},
      {"cut inside the segment table", five + last_page.substr(0, 27), 5000},
      {"cut inside the page header", five + last_page.substr(0, 20), 5000},
      {"another stream's page last", five + ogg_page(kSerial + 1, 48000ULL * 60, "x"), 5000},
      {"a page with no granule last", five + ogg_page(kSerial, kNoGranule, "x"), 5000},
      {"a page of another version last", five + ogg_page(kSerial, 48000ULL * 60, "x", 1), 5000},
      {"capture pattern inside a body",
       five + ogg_page(kSerial, 480, std::string("OggS\0\0\0\0", 8)), 3},
      {"odd milliseconds", opus_head() + ogg_page(kSerial, kPreSkip + 95, "a"), 1},
      {"granule below the pre-skip", opus_head() + ogg_page(kSerial, kPreSkip - 1, "a"), 0},
      {"only the head", opus_head(), 0},
      {"not Opus", ogg_page(kSerial, 0, "\x01vorbis") + ogg_page(kSerial, 96000, "a"),
       std::nullopt},
      {"not Ogg", "RIFF" + five.substr(4), std::nullopt},
      {"too short for the pre-skip", opus_head().substr(0, 39), std::nullopt},
      {"no page left after the head", opus_head().substr(0, 45), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(duration_of(c.file), c.ms) << c.name;
  }
}

TEST(OpusDuration, LooksOnlyAtTheLast128KiB) {
  // 60 pages of 4 KiB: the last one ends the file, far past the tail's start.
  const std::string long_file = opus_file(60, 4096);
  // Each page takes 27 + 17 + 4096 = 4140 bytes, so 60 of them come to 248400, well over the
  // window of 131072.
  ASSERT_GT(long_file.size(), kOpusTailBytes);
  EXPECT_EQ(duration_of(long_file), 60000U);
  // Trailing bytes without any page push every page out of the window.
  EXPECT_EQ(duration_of(long_file + std::string(kOpusTailBytes, '\0')), std::nullopt);
  // Here the window still holds the last 5000 bytes of the recording, enough for its final page of
  // 4140.
  EXPECT_EQ(duration_of(long_file + std::string(kOpusTailBytes - 5000, '\0')), 60000U);
}

TEST(WavDuration, CountsThirtyTwoBytesPerMillisecond) {
  // Partial milliseconds round down: 75 bytes leave 31 after the header and give 0, 76 leave 32
  // and give 1, and 107 leave 63 and still give 1.
  const std::pair<std::uintmax_t, std::optional<std::uint64_t>> cases[] = {
      {0, std::nullopt}, {44, std::nullopt}, {45, 0},      {75, 0},
      {76, 1},           {44 + 32000, 1000}, {44 + 63, 1},
  };
  for (const auto& [size, ms] : cases) EXPECT_EQ(wav_duration_ms(size), ms) << size;
}

TEST(AudioPartName, AcceptsOnlyTheRecordersNames) {
  // An empty {} means the name must be refused. "audio--2.wav" reaches the number parser as "-2",
  // a valid integer that fails only on its range, while "+2" is not accepted by from_chars at all.
  const std::pair<std::string_view, std::optional<int>> cases[] = {
      {"audio.opus", 1},      {"audio.wav", 1},     {"audio-2.opus", 2},
      {"audio-99.wav", 99},   {"audio-1.wav", {}},  {"audio-02.opus", {}},
      {"audio-100.opus", {}}, {"audio-0.wav", {}},  {"audio-.wav", {}},
      {"audio--2.wav", {}},   {"audio-+2.wav", {}}, {"audio-2.mp3", {}},
      {"audio.OPUS", {}},     {"Audio.wav", {}},    {"audio-2.opus.tmp-1-2", {}},
      {"audio-2 .wav", {}},   {"audio", {}},        {"audio-2a.wav", {}},
  };
  for (const auto& [name, part] : cases) {
    const auto parsed = parse_audio_part_name(name);
    EXPECT_EQ(parsed ? std::optional<int>(parsed->part) : std::nullopt, part) << name;
  }
  EXPECT_EQ(parse_audio_part_name("audio-7.wav")->format, AudioFormat::wav);
  EXPECT_EQ(parse_audio_part_name("audio.opus")->format, AudioFormat::opus);
}

TEST(LectureAudioFiles, ListsPlayablePartsInPartOrder) {
  TestVault vault;
  constexpr std::string_view kDir = "Algebra/L";
  const fs::path lecture = vault.lecture(kDir);
  // One second is 44 + 1000 * 32 = 32044 bytes. Zeros will do, since a WAV's duration comes from
  // its size alone.
  const std::string wav_second(44 + 32000, '\0');
  vault.put("Algebra/L/audio.opus", opus_file(3));
  vault.put("Algebra/L/audio-2.wav", wav_second);
  // Nine seconds long and playable, so only its leading zero keeps it out of the list.
  vault.put("Algebra/L/audio-02.opus", opus_file(9));
  // A single header followed by two seconds of samples. Sorting by name would put this part before
  // audio-2.wav, so the expected order holds only if part numbers are compared as numbers.
  vault.put("Algebra/L/audio-10.wav", wav_second + wav_second.substr(44));
  vault.put("Algebra/L/audio-9.wav", wav_second);
  vault.put("Algebra/L/audio-3.wav", std::string(44, '\0'));  // no samples
  // Its only page has granule 0, below the pre-skip, so the duration is 0 and the part is skipped.
  vault.put("Algebra/L/audio-4.opus", opus_head());           // zero length
  vault.put("Algebra/L/audio-5.opus", "not ogg at all, not ogg at all");
  fs::create_directory(lecture / "audio-6.wav");
  vault.put("elsewhere.wav", wav_second);
  // The target is a playable WAV, so the entry can be missing from the result only because it is a
  // link.
  fs::create_symlink(vault.root() / "elsewhere.wav", lecture / "audio-7.wav");
  const auto parts = lecture_audio_files(vault.vault(), kDir);
  ASSERT_TRUE(parts.has_value()) << parts.error().text();
  std::vector<std::pair<std::string, std::uint64_t>> seen;
  for (const auto& part : *parts) {
    EXPECT_TRUE(part.path.is_absolute());
    seen.emplace_back(part.path.filename().string(), part.duration_ms);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::uint64_t>>{
                      {"audio.opus", 3000},
                      {"audio-2.wav", 1000},
                      {"audio-9.wav", 1000},
                      {"audio-10.wav", 2000},
                  }));
  EXPECT_EQ(parts->front().path, lecture / "audio.opus");
}

TEST(LectureAudioFiles, RefusesAMissingLecture) {
  TestVault vault;
  // The vault is new and holds no lecture; a path with a missing end and a name without a slash
  // must give the same error, not an empty list.
  for (const std::string_view dir : {"Algebra/missing", "未分类/missing", "bad"}) {
    const auto parts = lecture_audio_files(vault.vault(), dir);
    ASSERT_FALSE(parts.has_value()) << dir;
    EXPECT_EQ(parts.error().text(), "lecture.bad_path") << dir;
  }
}

}  // namespace
}  // namespace vorn
