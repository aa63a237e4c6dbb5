/*
 * Runs locate_model() on the installed model and on damaged copies of it, so these tests need the
 * model at kDebianModel. Each case rebuilds the copy, breaks one thing and expects an error that
 * names exactly that path.
 */
#include "recognition/model_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "testing/temp_dir.h"

namespace vorn::recognition {
namespace {

namespace fs = std::filesystem;

const fs::path kDebianModel = "/usr/share/pocketsphinx/model/en-us";

// A copy of the installed model (links to its files) that a test may break
// by putting a file of its own in place of a link.
fs::path copy_model(const fs::path& into) {
  fs::create_directories(into);
  for (const auto& entry : fs::recursive_directory_iterator(kDebianModel)) {
    const fs::path target = into / fs::relative(entry.path(), kDebianModel);
    if (entry.is_directory()) {
      // Folders are made for real and only files are linked, so entries can be removed or replaced
      // without touching the installed model.
      fs::create_directories(target);
    } else {
      fs::create_symlink(entry.path(), target);
    }
  }
  return into;
}

void write(const fs::path& path, std::string_view text) {
  // The link has to go first: opening it for writing would follow it and truncate the installed
  // file.
  fs::remove(path);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(LocateModel, FindsTheInstalledModel) {
  const auto files = locate_model(kDebianModel);
  ASSERT_TRUE(files) << files.error().text();
  EXPECT_EQ(files->acoustic_dir, kDebianModel / "en-us");
  EXPECT_EQ(files->dictionary, kDebianModel / "cmudict-en-us.dict");
  EXPECT_EQ(files->language_model, kDebianModel / "en-us.lm.bin");
}

TEST(LocateModel, NamesWhatIsMissingOrBroken) {
  vorn::testing::TempDir temp;
  const fs::path root = copy_model(temp.path() / "model");
  struct Case {
    std::string label;
    // Runs later, inside the loop, once the copy is whole again.
    std::function<void()> damage;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"dictionary gone", [&] { fs::remove(root / "cmudict-en-us.dict"); },
       "recognition.model_missing: " + (root / "cmudict-en-us.dict").string()},
      {"empty means", [&] { write(root / "en-us" / "means", ""); },
       "recognition.model_corrupt: " + (root / "en-us" / "means").string()},
      {"garbage mdef", [&] { write(root / "en-us" / "mdef", "\x13\x37garbage"); },
       "recognition.model_corrupt: " + (root / "en-us" / "mdef").string()},
      {"language model not a model", [&] { write(root / "en-us.lm.bin", "hello"); },
       "recognition.model_corrupt: " + (root / "en-us.lm.bin").string()},
      {"acoustic folder gone", [&] { fs::remove_all(root / "en-us"); },
       "recognition.model_missing: " + (root / "en-us").string()},
  };
  for (const auto& c : cases) {
    // Removes the links, not the files they point to. Without the fresh copy, the missing
    // dictionary of the first case would still be there to fail the last comparison it reaches.
    fs::remove_all(root);
    copy_model(root);
    c.damage();
    const auto files = locate_model(root);
    ASSERT_FALSE(files) << c.label;
    EXPECT_EQ(files.error().text(), c.error) << c.label;
  }
  // A missing root is reported as itself, before any file below it is looked for.
  EXPECT_EQ(locate_model(temp.path() / "nothing").error().text(),
            "recognition.model_missing: " + (temp.path() / "nothing").string());
}

}  // namespace
}  // namespace vorn::recognition
