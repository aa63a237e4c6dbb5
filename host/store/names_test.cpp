/*
 * Runs one table of names through the common, lecture and folder checks, with the three expected
 * answers stored beside each name. The single parameterized test is instantiated once per group of
 * cases, so a new case needs only a new table row. The lecture file list has its own test, since
 * it is an exact match and not a rule about shape.
 */
#include "store/names.h"

#include <gtest/gtest.h>

#include <string>

#include "store/names_test_support.h"

namespace vorn {
namespace {
using testing::cjk;

// 40 CJK characters of three bytes each: exactly the lecture limit.
struct NameCase {
  std::string name;
  // The three answers are independent columns: a name may pass the common rule and still fail as a
  // lecture or a folder.
  bool common;
  bool lecture;
  bool folder;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NameCase. A failing case then shows its name instead of a dump of the struct's bytes.
void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class NameRules : public ::testing::TestWithParam<NameCase> {};

// The labels tell which of the three checks disagreed, as one failing row can break several
// expectations.
TEST_P(NameRules, JudgesEachKind) {
  const NameCase& c = GetParam();
  EXPECT_EQ(is_valid_common_name(c.name), c.common) << "common";
  EXPECT_EQ(is_valid_lecture_name(c.name), c.lecture) << "lecture";
  EXPECT_EQ(is_valid_folder_name(c.name), c.folder) << "folder";
}

// The limits count bytes, not characters. Each limit is tried exactly and one byte over: 40 * 3 =
// 120 passes as a lecture, and the extra "a" makes 121, which only a folder may have.
INSTANTIATE_TEST_SUITE_P(Lengths, NameRules,
                         ::testing::Values(NameCase{cjk(40), true, true, true},         // 120 bytes
                                           NameCase{"a" + cjk(40), true, false, true},  // 121 bytes
                                           NameCase{cjk(60), true, false, true},        // 180 bytes
                                           NameCase{"a" + cjk(60), true, false, false}  // 181 bytes
                                           ));

// A leading dot fails lectures and folders but not the common rule, while a trailing dot passes
// all three. The two Chinese names differ because the folder check refuses only the first, by
// exact comparison.
INSTANTIATE_TEST_SUITE_P(
    Shapes, NameRules,
    ::testing::Values(NameCase{"2024-03-05 0930", true, true, true},
                      NameCase{"2024-03-05 0930 2", true, true, true},
                      NameCase{"线性代数 第三讲 🎓", true, true, true},
                      NameCase{"", false, false, false}, NameCase{".vorn", true, false, false},
                      NameCase{".", true, false, false}, NameCase{"..", true, false, false},
                      NameCase{"最近", true, true, false}, NameCase{"未分类", true, true, true},
                      NameCase{"a.b", true, true, true}, NameCase{"trailing.", true, true, true}));

// The string with a NUL is built with an explicit length of 3; from the bare literal it would end
// after "a" and be valid. The last control character and the first character after the range are
// both present to pin the boundary.
INSTANTIATE_TEST_SUITE_P(
    Characters, NameRules,
    ::testing::Values(NameCase{"a<b", false, false, false}, NameCase{"a>b", false, false, false},
                      NameCase{"C:x", false, false, false}, NameCase{"a\"b", false, false, false},
                      NameCase{"a/b", false, false, false}, NameCase{"a\\b", false, false, false},
                      NameCase{"a|b", false, false, false}, NameCase{"a?b", false, false, false},
                      NameCase{"a*b", false, false, false},
                      NameCase{std::string("a\0b", 3), false, false, false},
                      NameCase{"a\tb", false, false, false}, NameCase{"a\x1f", false, false, false},
                      NameCase{"a\x7f", false, false, false},
                      NameCase{"a\u0080", false, false, false},  // C1 controls
                      NameCase{"a\u009f", false, false, false},
                      NameCase{"a\u00a0", true, true, true},  // first after them
                      NameCase{"a b", true, true, true}));

// These fail at the encoding check, before the character scan. The overlong forms of "/" contain
// no 0x2F byte, so the scan alone would miss them.
INSTANTIATE_TEST_SUITE_P(
    InvalidUtf8, NameRules,
    ::testing::Values(NameCase{"\xff", false, false, false},
                      NameCase{"a\xe8\xae", false, false, false},         // cut short
                      NameCase{"\xc0\xaf", false, false, false},          // overlong "/"
                      NameCase{"\xe0\x80\xaf", false, false, false},      // overlong "/"
                      NameCase{"\xed\xa0\x80", false, false, false},      // surrogate
                      NameCase{"\xf4\x90\x80\x80", false, false, false},  // above U+10FFFF
                      NameCase{"\xf0\x9f\x8e\x93", true, true, true}));   // a real 4-byte one

// The refused names cover case folding, extensions, trailing spaces and superscript ports. The
// accepted ones come close but miss: "COM10" has two digits, "a.con" has the stem "a", and " con"
// keeps its space because only trailing ones are trimmed.
INSTANTIATE_TEST_SUITE_P(
    DeviceNames, NameRules,
    ::testing::Values(
        NameCase{"con", false, false, false}, NameCase{"Con.txt", false, false, false},
        NameCase{"LPT1", false, false, false}, NameCase{"COM¹", false, false, false},
        NameCase{"com²", false, false, false}, NameCase{"LpT³.md", false, false, false},
        NameCase{"COM0", false, false, false}, NameCase{"nul .md", false, false, false},
        NameCase{"aux  ", false, false, false}, NameCase{"PRN.a.b", false, false, false},
        NameCase{"conin$", false, false, false}, NameCase{"CONOUT$.log", false, false, false},
        NameCase{"CONSOLE", true, true, true}, NameCase{"COM10", true, true, true},
        NameCase{"LPT", true, true, true}, NameCase{"a.con", true, true, true},
        NameCase{"COM⁴", true, true, true}, NameCase{"COMA", true, true, true},
        NameCase{" con", true, true, true}, NameCase{"CONIN", true, true, true}));

TEST(LectureFileNames, AcceptsExactlyTheTen) {
  for (const char* name : {"lecture.json", "sentences.jsonl", "events.jsonl", "transcript.md",
                           "transcript.generated.md", "notes.md", "notes.generated.md", "qa.md",
                           "qa.generated.md", "qa.jsonl"}) {
    EXPECT_TRUE(is_lecture_file_name(name)) << name;
  }
  // Near misses show that the match is exact: case, a path prefix, a trailing space or an added
  // extension is enough to refuse.
  for (const char* name : {"", "audio.opus", "Lecture.json", "lecture.json.bak", "./notes.md",
                           "notes.md ", "glossary.json"}) {
    EXPECT_FALSE(is_lecture_file_name(name)) << name;
  }
}

}  // namespace
}  // namespace vorn
