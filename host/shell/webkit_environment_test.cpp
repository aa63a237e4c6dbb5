/*
 * Runs the default against an unset variable and against values already there, including an empty
 * one, which must survive as it is.
 */
#include "shell/webkit_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "testing/scoped_env.h"

namespace vorn::shell {
namespace {

struct Case {
  std::optional<std::string> users;  // nullopt: the user did not set it
  std::string expected;
};

TEST(WebkitEnvironment, DisablesTheDmabufRendererUnlessTheUserChose) {
  for (const Case& c : {Case{std::nullopt, "1"}, Case{"0", "0"}, Case{"", ""}, Case{"1", "1"}}) {
    const testing::ScopedEnv env("WEBKIT_DISABLE_DMABUF_RENDERER", c.users);
    default_webkit_environment();
    const char* value = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    // Stops here on a missing variable, because comparing a null pointer with a std::string below
    // is undefined.
    ASSERT_NE(value, nullptr) << c.users.value_or("(unset)");
    EXPECT_EQ(value, c.expected) << c.users.value_or("(unset)");
  }
}

}  // namespace
}  // namespace vorn::shell
