/*
 * Runs data_dir() under a table of environments and compares either the resulting path or the
 * error text with one expected string.
 */
#include "core/data_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/scoped_env.h"

namespace vorn {
namespace {

using testing::ScopedEnv;

struct DataDirCase {
  std::string what;
  std::optional<std::string> vorn_data_dir, appdata, xdg_data_home, home;
  std::string expected;  // a path, or the error text
};

// Cases near the top set several variables at once to show which one wins; later ones drop the
// stronger variables so that the fallbacks are reached.
TEST(DataDirTest, ResolvesInOrderAndAppendsNothingToAnExplicitDirectory) {
  const DataDirCase cases[] = {
      {"explicit dir is used as it is", "/data/v", "/appdata", "/xdg", "/home/u", "/data/v"},
      {"empty explicit dir counts as unset", "", "/appdata", std::nullopt, "/home/u",
       "/appdata/vorn"},
      {"APPDATA gets a vorn folder", std::nullopt, "/appdata", "/xdg", "/home/u", "/appdata/vorn"},
      {"XDG data home", std::nullopt, std::nullopt, "/xdg", "/home/u", "/xdg/vorn"},
      {"relative XDG data home is ignored", std::nullopt, std::nullopt, "xdg", "/home/u",
       "/home/u/.local/share/vorn"},
      {"home default", std::nullopt, std::nullopt, std::nullopt, "/home/u",
       "/home/u/.local/share/vorn"},
      {"nothing resolves", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       "paths.no_data_dir"},
  };
  for (const auto& c : cases) {
    // Each case states all four variables, so the environment of the machine running the test does
    // not decide the result. The guards must outlive the data_dir() call below, which reads the
    // environment anew.
    const ScopedEnv a("VORN_DATA_DIR", c.vorn_data_dir);
    const ScopedEnv b("APPDATA", c.appdata);
    const ScopedEnv x("XDG_DATA_HOME", c.xdg_data_home);
    const ScopedEnv h("HOME", c.home);
    const auto dir = data_dir();
    EXPECT_EQ(dir ? dir->string() : dir.error().text(), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace vorn
