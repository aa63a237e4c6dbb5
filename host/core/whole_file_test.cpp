/*
 * Tests whole-file reads and exclusive creation against real files in a temporary directory. The
 * put and contents helpers use streams of their own, so the code under test is not used to check
 * itself.
 */
#include "core/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "testing/temp_dir.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;

// Binary mode on both sides keeps the bytes exactly as given.
void put(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReadWholeFile, ReadsOnlyExistingRegularFilesWithinTheLimit) {
  testing::TempDir temp;
  const fs::path dir = temp.path();
  // The explicit length keeps the NUL and what follows it, to show that reads do not stop there.
  const std::string binary("a\0b\xff", 4);
  put(dir / "binary", binary);
  put(dir / "empty", "");
  put(dir / "ten", "0123456789");
  fs::create_directory(dir / "folder");
  // Nothing opens this FIFO for writing, so a read that blocked on it would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "ten", dir / "link");

  // A row expects either a result in text, an OS error in ec, or too_large; a nullopt text with no
  // error means the file is missing.
  struct Case {
    const char* name;
    std::uintmax_t limit;
    LinkPolicy links;
    std::optional<std::string> text;  // expected on success
    std::error_code ec;               // expected OS error
    bool too_large;
  };
  const std::error_code none;
  const Case cases[] = {
      {"missing", kNoSizeLimit, LinkPolicy::follow, std::nullopt, none, false},
      {"binary", kNoSizeLimit, LinkPolicy::follow, binary, none, false},
      {"empty", 0, LinkPolicy::follow, "", none, false},
      {"ten", 10, LinkPolicy::refuse, "0123456789", none, false},
      {"ten", 9, LinkPolicy::follow, std::nullopt, none, true},
      {"link", kNoSizeLimit, LinkPolicy::follow, "0123456789", none, false},
      {"link", kNoSizeLimit, LinkPolicy::refuse, std::nullopt,
       std::make_error_code(std::errc::too_many_symbolic_link_levels), false},
      {"folder", kNoSizeLimit, LinkPolicy::follow, std::nullopt,
       std::make_error_code(std::errc::is_a_directory), false},
      {"fifo", kNoSizeLimit, LinkPolicy::follow, std::nullopt,
       std::make_error_code(std::errc::invalid_argument), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " limit " + std::to_string(c.limit));
    const auto result = read_whole_file(dir / c.name, c.limit, c.links);
    // The default error code "none" counts as false, so only rows that expect a failure come in
    // here.
    if (c.ec || c.too_large) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().too_large, c.too_large);
      EXPECT_EQ(result.error().ec, c.ec);
    } else {
      ASSERT_TRUE(result.has_value()) << result.error().ec.message();
      // Compares optionals, which keeps a missing file (nullopt) apart from an empty one (""). The
      // ten-byte file passes with limit 10 and fails with 9.
      EXPECT_EQ(*result, c.text);
    }
  }
}

TEST(CreateNewFile, WritesANewFileAndNeverReplacesOne) {
  testing::TempDir temp;
  const fs::path path = temp.path() / "new";
  ASSERT_TRUE(create_new_file(path, std::string("x\0y", 3)).has_value());
  EXPECT_EQ(contents(path), std::string("x\0y", 3));

  // The second call must fail and also leave the first contents in place, so both are checked.
  const auto again = create_new_file(path, "other");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), std::errc::file_exists);
  EXPECT_EQ(contents(path), std::string("x\0y", 3));

  // The parent directory does not exist, and creating a file must not make it.
  const auto orphan = create_new_file(temp.path() / "missing" / "new", "x");
  ASSERT_FALSE(orphan.has_value());
  EXPECT_EQ(orphan.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace vorn
