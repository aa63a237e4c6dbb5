/*
 * Checks the generated-text helpers on plain strings first, then lecture_write_generated on files
 * in a temporary vault. The expected hashes in the marker tests are built with the same fnv1a64
 * and normalise_generated that the code uses, so the earlier tests of those two with fixed values
 * give the later ones their footing. The file tests follow a document through rewriting, user
 * edits and refusals.
 */
#include "store/lecture_generated.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/lecture_generated_text.h"
#include "store/lecture_test_support.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;
using testing::TestVault;

// Published FNV-1a 64 test vectors.
TEST(GeneratedText, HashesWithFnv1a64) {
  EXPECT_EQ(hex16(fnv1a64("")), "cbf29ce484222325");
  EXPECT_EQ(hex16(fnv1a64("a")), "af63dc4c8601ec8c");
  EXPECT_EQ(hex16(fnv1a64("foobar")), "85944171f73967e8");
  EXPECT_EQ(hex16(0x1F), "000000000000001f") << "zero-padded";
}

// A lone CR ends a line just as LF and CR LF do, so "\r\r\n" gives two line ends. Spaces at the
// start of a line are kept, and blank lines at the end of the text disappear together with the
// last line feed.
TEST(GeneratedText, NormalisesLineEndsAndTrailingWhiteSpace) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a\r\nb\rc\n", "a\nb\nc"},
      {"a \t\nb\u3000\n", "a\nb"},
      {"a\u00a0\u2003\u202f", "a"},
      {"  indented\n", "  indented"},
      {"a\n\n\n  \n", "a"},
      {"a\r\r\nb", "a\n\nb"},
      {"\u4e2d\u6587", "\u4e2d\u6587"},
      {"x\u200b", "x\u200b"},  // a zero-width space is not white space
      {"", ""},
  };
  for (const auto& [text, normal] : cases) {
    EXPECT_EQ(normalise_generated(text), normal) << text;
  }
}

TEST(GeneratedText, AddsTheMarkerAndHashToTheFrontMatter) {
  const std::string plain = mark_generated("# Q&A\n");
  const std::string head = "---\nvorn-generated: true\n---\n\n# Q&A\n";
  // The hash covers the text with its marker line but without the hash line, which cannot contain
  // a hash of itself.
  const std::string hash = hex16(fnv1a64(normalise_generated(head)));
  EXPECT_EQ(plain, "---\nvorn-generated: true\nvorn-hash: " + hash + "\n---\n\n# Q&A\n");

  const std::string with_front = mark_generated("---\r\ntitle: x\r\n---\r\nbody\n");
  // The inserted lines end in a bare LF even in a CR LF document; the user's own line ends stay as
  // they were.
  const std::string marked = "---\r\ntitle: x\r\nvorn-generated: true\n---\r\nbody\n";
  EXPECT_EQ(with_front, "---\r\ntitle: x\r\nvorn-generated: true\nvorn-hash: " +
                            hex16(fnv1a64(normalise_generated(marked))) + "\n---\r\nbody\n");

  // "---" must be the whole first line, and a block needs its closing line.
  EXPECT_TRUE(mark_generated("--- \n---\n").starts_with("---\nvorn-generated: true\n"));
  EXPECT_TRUE(mark_generated("---\nno end\n").starts_with("---\nvorn-generated: true\n"));
  // A closing "---" without a line feed still closes the block, so the marker goes into it. The
  // first 25 characters are "---" with its line feed, 4, and the marker line, 21.
  EXPECT_EQ(mark_generated("---\n---").substr(0, 25), "---\nvorn-generated: true\n");
}

TEST(GeneratedText, TellsUntouchedFromEditedFiles) {
  const std::string content = "# Transcript\n\nline one\nline two\n";
  const std::string generated = mark_generated(content);
  // The hash line starts at offset 25, right after the opening fence and the marker. It is taken
  // with its line feed: 27 characters of key, space and digits, plus one.
  const std::string hash_line = generated.substr(25, generated.find('\n', 25) - 25 + 1);
  struct Case {
    const char* name;
    std::string existing;
    bool untouched;
  };
  // The older generation passes although its text differs from the content, because it is checked
  // against its own stored hash. Without a marker in the front matter the comparison is with the
  // content instead, which is why the same hand-written text passes and a different one does not.
  // The changed word replaces the last four characters, "two" and its line feed.
  const Case cases[] = {
      {"as written", generated, true},
      {"an older generation", mark_generated("older text\n"), true},
      {"CR LF line ends",
       "---\r\nvorn-generated: true\r\n" + hash_line.substr(0, 27) +
           "\r\n---\r\n\r\n# Transcript\r\n\r\nline one\r\nline two\r\n",
       true},
      {"trailing spaces", generated.substr(0, generated.size() - 1) + "   \n\n", true},
      {"one word changed", generated.substr(0, generated.size() - 4) + "six\n", false},
      {"marker without hash", "---\nvorn-generated: true\n---\n\n" + content, false},
      {"hash of something else", "---\nvorn-generated: true\nvorn-hash: 0000000000000000\n---\n",
       false},
      {"hand-written, same as content", content + "  \n", true},
      {"hand-written, different", "# Mine\n", false},
      {"marker outside the front matter", "text\nvorn-generated: true\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_untouched_generated(c.existing, content), c.untouched) << c.name;
  }
}

TEST(LectureWriteGenerated, MovesToTheAlternativeOnceTheUserEdits) {
  TestVault vault;
  constexpr std::string_view kDir = ".vorn/recordings/2024-03-05 0930";
  vault.lecture(kDir);
  const std::string qa = std::string(kDir) + "/qa.md";
  const std::string alternative = std::string(kDir) + "/qa.generated.md";
  // Returns a placeholder on failure, so the comparisons that follow fail without reading a
  // missing value.
  auto run = [&](std::string_view content) {
    const auto result = lecture_write_generated(vault.vault(), kDir, "qa.md", content);
    EXPECT_TRUE(result.has_value()) << result.error().text();
    return result.value_or("(failed)");
  };

  EXPECT_EQ(run("first\n"), "qa.md");
  EXPECT_EQ(vault.get(qa), mark_generated("first\n"));
  // The first text still matches its stored hash, so it may be replaced although the new content
  // is different.
  EXPECT_EQ(run("second\n"), "qa.md");
  EXPECT_EQ(vault.get(qa), mark_generated("second\n"));
  EXPECT_FALSE(vault.get(alternative));

  // The added line leaves the old hash in the front matter, and that hash no longer fits the text.
  vault.put(qa, *vault.get(qa) + "my own note\n");
  EXPECT_EQ(run("third\n"), "qa.generated.md");
  EXPECT_EQ(vault.get(alternative), mark_generated("third\n"));
  EXPECT_EQ(run("fourth\n"), "qa.generated.md");
  EXPECT_EQ(vault.get(alternative), mark_generated("fourth\n"));

  // This text has no marker and differs from the next content, so the alternative now belongs to
  // the user as well.
  vault.put(alternative, "edited too\n");
  const auto user_qa = vault.get(qa);
  EXPECT_EQ(run("fifth\n"), "");
  EXPECT_EQ(vault.get(qa), user_qa);
  EXPECT_EQ(vault.get(alternative), "edited too\n");
  // Neither the successful writes nor the refused one may leave a temporary file behind.
  EXPECT_EQ(testing::temporary_files_in(vault.root() / kDir), 0);
}

TEST(LectureWriteGenerated, LeavesAnUnchangedFileAlone) {
  TestVault vault;
  constexpr std::string_view kDir = "课程/lecture";
  const fs::path lecture = vault.lecture(kDir);
  const std::string relative = std::string(kDir) + "/transcript.md";
  vault.put(relative, mark_generated("same\n"));
  const auto link_count = [&] { return fs::hard_link_count(lecture / "transcript.md"); };
  // The second name raises the link count to 2. Replacing transcript.md with a new file would
  // leave that name with a count of 1, which exposes a rewrite even when the bytes are equal.
  fs::create_hard_link(lecture / "transcript.md", vault.root() / "watch");
  const auto result = lecture_write_generated(vault.vault(), kDir, "transcript.md", "same\n");
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(*result, "transcript.md");
  EXPECT_EQ(link_count(), 2U) << "an equal file is not rewritten";
}

TEST(LectureWriteGenerated, RefusesOtherFilesOversizedTextAndMovedLectures) {
  TestVault vault;
  constexpr std::string_view kDir = "课程/lecture";
  const fs::path lecture = vault.lecture(kDir);
  // The alternative's name is refused as input too; it can be reached only through
  // "transcript.md".
  const std::pair<std::string_view, std::string> cases[] = {
      {"notes.md", "lecture.bad_file"},
      {"transcript.generated.md", "lecture.bad_file"},
      {"lecture.json", "lecture.bad_file"},
  };
  for (const auto& [file, error] : cases) {
    const auto result = lecture_write_generated(vault.vault(), kDir, file, "x");
    ASSERT_FALSE(result.has_value()) << file;
    EXPECT_EQ(result.error().text(), error) << file;
  }
  // The marker lines push a text of exactly the limit over it.
  const auto large =
      lecture_write_generated(vault.vault(), kDir, "qa.md", std::string(8 * 1024 * 1024, 'x'));
  ASSERT_FALSE(large.has_value());
  EXPECT_EQ(large.error().text(), "lecture.too_large");

  // With its directory gone, the lecture must be reported as moved.
  fs::remove_all(lecture);
  const auto moved = lecture_write_generated(vault.vault(), kDir, "qa.md", "x");
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error().text(), "lecture.moved");
}

}  // namespace
}  // namespace vorn
