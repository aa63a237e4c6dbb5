// The window commands over the real bridge, with the headless shell.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "app/testing/bridge_harness.h"

namespace vorn {
namespace {

// The refused colours fail in different ways: "#fff" is too short, "1b1d21a" has seven characters
// but no '#', "#1b1d2g" ends in a non-hex digit and "rgb(0,0,0)" is too long.
TEST(WindowCommands, BackgroundTakesAKnownWindowAndAHexColour) {
  const testing::BridgeHarness bridge;
  struct Case {
    const char* window;
    const char* color;
    unsigned status;
    const char* answer;
  };
  const Case cases[] = {
      {"main", "#1b1d21", 200, "null"},
      {"floating", "#FFFFFF", 200, "null"},
      {"settings", "#ffffff", 400, "window.unknown"},
      {"main", "#fff", 400, "window.bad_color"},
      {"main", "1b1d21a", 400, "window.bad_color"},
      {"main", "#1b1d2g", 400, "window.bad_color"},
      {"main", "rgb(0,0,0)", 400, "window.bad_color"},
  };
  for (const Case& c : cases) {
    const nlohmann::json args = {{"window", c.window}, {"color", c.color}};
    const auto answer = bridge.client().invoke("shell_set_background", args.dump());
    // The window and colour are printed because all cases share these two expectations.
    EXPECT_EQ(answer.status, c.status) << c.window << " " << c.color;
    EXPECT_EQ(answer.body, c.answer) << c.window << " " << c.color;
  }
}

}  // namespace
}  // namespace vorn
