/*
 * Runs parse_accelerator over a table of texts, each paired with the accelerator it must give or
 * with nullopt.
 */
#include "shell/accelerator.h"

#include <gtest/gtest.h>

namespace vorn::shell {
namespace {

TEST(Accelerator, TakesTheStoredFormOnly) {
  struct Case {
    const char* text;
    std::optional<Accelerator> parsed;
  };
  // The accepted rows cover a letter, a digit, named keys and function keys; F24 and F25 sit on
  // either side of the upper limit, and "Ctrl+" and "" leave no key at all.
  const Case cases[] = {
      {"Ctrl+Alt+K", Accelerator{true, true, false, "k"}},
      {"Ctrl+Shift+Space", Accelerator{true, false, true, "space"}},
      {"Alt+5", Accelerator{false, true, false, "5"}},
      {"F7", Accelerator{false, false, false, "F7"}},
      {"Shift+F24", Accelerator{false, false, true, "F24"}},
      {"Ctrl+Alt+Shift+Left", Accelerator{true, true, true, "Left"}},
      {"Shift+M", std::nullopt},  // a plain letter stays everyone's
      {"M", std::nullopt},
      {"Alt+Ctrl+K", std::nullopt},  // modifiers in order only
      {"Ctrl+Ctrl+K", std::nullopt},
      {"Ctrl+k", std::nullopt},
      {"Ctrl+F0", std::nullopt},
      {"Ctrl+F25", std::nullopt},
      {"Ctrl+F07", std::nullopt},
      {"Ctrl+Enter", std::nullopt},
      {"Ctrl+", std::nullopt},
      {"", std::nullopt},
      {"Ctrl+K+L", std::nullopt},
  };
  // The text is printed with a failure, since the loop gives all rows the same source line.
  for (const Case& c : cases) EXPECT_EQ(parse_accelerator(c.text), c.parsed) << c.text;
}

}  // namespace
}  // namespace vorn::shell
