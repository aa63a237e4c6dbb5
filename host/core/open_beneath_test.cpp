/*
 * Runs open_beneath on a real directory tree in a temporary folder. The fixture builds the tree
 * and its links and holds the root open; its open helper turns each outcome into text, either the
 * place reached or the error message, so one table can hold both successes and refusals.
 */
#include "core/open_beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/temp_dir.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;

// root/a/b/file, with links inside (back, abs_inside, self), out of the root
// (up, abs_outside) and in a loop.
class OpenBeneath : public ::testing::Test {
 protected:
  OpenBeneath() : root_(temp_.path() / "root") {
    fs::create_directories(root_ / "a" / "b");
    fs::create_directories(temp_.path() / "outside");
    std::ofstream(root_ / "a" / "b" / "file") << "inside";
    std::ofstream(temp_.path() / "outside" / "file") << "outside";
    // Relative targets count from the directory holding the link: "../a" in root/a leads to root/a
    // again, and "../../outside" below leads out of the root.
    fs::create_directory_symlink("../a", root_ / "a" / "back");
    fs::create_directory_symlink(root_ / "a" / "b", root_ / "abs_inside");
    fs::create_directory_symlink(".", root_ / "a" / "self");
    fs::create_directory_symlink("../../outside", root_ / "a" / "up");
    fs::create_directory_symlink(temp_.path() / "outside", root_ / "abs_outside");
    // Names itself, so each follow queues the same name again until the link limit ends the walk.
    fs::create_symlink("loop", root_ / "loop");
    fs::create_symlink("b/file", root_ / "a" / "file_link");
    fd_ = UniqueFd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }

  // The opened file's place relative to the root, or the error.
  std::string open(const std::string& relative, int flags = O_RDONLY) {
    auto opened = open_beneath(fd_.get(), root_, relative, flags);
    if (!opened) return "error: " + opened.error().message();
    // The kernel names the file really reached, so "a/back/b/file" comes back as "a/b/file".
    return path_of(opened->get()).lexically_relative(root_).generic_string();
  }

  testing::TempDir temp_;
  fs::path root_;
  UniqueFd fd_;
};

TEST_F(OpenBeneath, FollowsLinksOnlyWhileTheyStayBelowTheRoot) {
  const std::string escape =
      "error: " + std::make_error_code(std::errc::cross_device_link).message();
  // The case with a NUL gives its length of 7, because a plain literal would end at the NUL and
  // test only "a/..".
  const std::pair<std::string, std::string> cases[] = {
      {"a/b/file", "a/b/file"},
      {"a/back/b/file", "a/b/file"},
      {"abs_inside/file", "a/b/file"},
      {"a/self/self/b", "a/b"},
      {"a/file_link", "a/b/file"},
      {"a/b/../b/file", "a/b/file"},
      {"a/up/file", escape},
      {"abs_outside/file", escape},
      {"..", escape},
      {"a/../../outside/file", escape},
      {"/etc/passwd", escape},
      {std::string("a/..\0/x", 7),
       "error: " + std::make_error_code(std::errc::invalid_argument).message()},
      {"loop",
       "error: " + std::make_error_code(std::errc::too_many_symbolic_link_levels).message()},
      {"missing", "error: " + std::make_error_code(std::errc::no_such_file_or_directory).message()},
  };
  for (const auto& [relative, expected] : cases) EXPECT_EQ(open(relative), expected) << relative;
}

// The flag binds the last component only: file_link is last and refused, while abs_inside comes
// earlier and is still followed.
TEST_F(OpenBeneath, NoFollowStopsAtALinkAsTheLastComponent) {
  EXPECT_EQ(open("a/file_link", O_RDONLY | O_NOFOLLOW),
            "error: " + std::make_error_code(std::errc::too_many_symbolic_link_levels).message());
  EXPECT_EQ(open("abs_inside/file", O_RDONLY | O_NOFOLLOW), "a/b/file");
}

}  // namespace
}  // namespace vorn
