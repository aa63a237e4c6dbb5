// Feeds arbitrary dir and file strings to the path rules and the walk below a
// directory held open, over a real vault whose links lead out of it, to a
// sibling inside it, back to the vault itself and nowhere. Whatever is opened
// must really lie inside the vault, and no read may return the outside
// file's text; both are checked here independently of the code's own tests.
#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/open_beneath.h"
#include "store/lecture_text.h"
#include "store/names.h"
#include "store/vault_dir.h"
#include "store/vault_paths.h"

namespace {
namespace fs = std::filesystem;

struct FuzzVault {
  fs::path base;                       // holds the vault and the outside folder
  fs::path canonical;                  // the vault's canonical path
  std::vector<std::string> spellings;  // ways to write the vault argument
};

fs::path unique_base() {
  std::random_device seed;
  return fs::temp_directory_path() / ("vorn-vault-fuzz-" + std::to_string(seed()));
}

void plant_tree(const fs::path& base) {
  const fs::path vault = base / "vault";
  const fs::path outside = base / "outside";
  fs::create_directories(vault / ".vorn" / "recordings" / "r");
  fs::create_directories(vault / ".vorn" / "trash" / "t");
  fs::create_directories(vault / "未分类" / "u");
  fs::create_directories(vault / "f" / "l");
  fs::create_directories(outside / "x");
  std::ofstream(vault / "f" / "l" / "notes.md") << "notes";
  std::ofstream(outside / "secret.md") << "secret";
  fs::create_directory_symlink("../outside", vault / "out");
  fs::create_directory_symlink(outside, vault / "f" / "esc");
  fs::create_directory_symlink(outside, vault / ".vorn" / "recordings" / "esc");
  fs::create_directory_symlink("f", vault / "sib");
  fs::create_directory_symlink("..", vault / "f" / "up");
  fs::create_symlink("loop", vault / "loop");
  fs::create_symlink(base / "missing", vault / "f" / "dangling");
  fs::create_symlink(outside / "secret.md", vault / "f" / "l" / "lecture.json");
  fs::create_symlink("notes.md", vault / "f" / "l" / "qa.md");
  fs::create_directory_symlink(vault, base / "alias");
}

FuzzVault make_vault() {
  FuzzVault fuzz_vault;
  fuzz_vault.base = unique_base();
  plant_tree(fuzz_vault.base);
  fuzz_vault.canonical = fs::canonical(fuzz_vault.base / "vault");
  const std::string vault = (fuzz_vault.base / "vault").string();
  fuzz_vault.spellings = {vault, vault + "/", vault + "/.", (fuzz_vault.base / "alias").string(),
                          (fuzz_vault.base / "outside" / ".." / "vault").string()};
  return fuzz_vault;
}

// Never destroyed, so the exit handler can still read it.
const FuzzVault& fuzz_vault() {
  static const FuzzVault* const instance = [] {
    auto* made = new FuzzVault(make_vault());
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(fuzz_vault().base, ignored);
    });
    return made;
  }();
  return *instance;
}

bool below(const fs::path& path, const fs::path& root) {
  std::vector<fs::path> path_parts(path.begin(), path.end());
  std::vector<fs::path> root_parts(root.begin(), root.end());
  if (path_parts.size() <= root_parts.size()) return false;
  for (std::size_t i = 0; i < root_parts.size(); ++i) {
    if (path_parts[i] != root_parts[i]) return false;
  }
  return true;
}

void require_inside(const vorn::Result<fs::path>& result, const fs::path& vault) {
  if (!result) return;
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(*result, ec);
  if (ec || !below(real, vault)) __builtin_trap();
}

// Opened anywhere below the root (or the root itself), never outside.
void require_opened_inside(int root, const fs::path& vault, std::string_view relative) {
  const auto opened = vorn::open_beneath(root, vault, fs::path(relative), O_RDONLY | O_NONBLOCK);
  if (!opened) return;
  const fs::path real = vorn::path_of(opened->get());
  if (real != vault && !below(real, vault)) __builtin_trap();
}

void require_no_secret(const vorn::Result<std::optional<std::string>>& read) {
  if (read && *read && read->value().find("secret") != std::string::npos) __builtin_trap();
}

// A name that passes any rule must be one plain path component.
void check_names(std::string_view text) {
  const bool common = vorn::is_valid_common_name(text);
  if ((vorn::is_valid_lecture_name(text) || vorn::is_valid_folder_name(text)) && !common) {
    __builtin_trap();
  }
  const bool splits = text.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
  if (common && (splits || text.empty())) __builtin_trap();
  if (vorn::is_valid_lecture_name(text) && (text.size() > 120 || text.starts_with('.'))) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzVault& vault = fuzz_vault();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view dir = input.substr(0, newline);
  const std::string_view file =
      newline == std::string_view::npos ? std::string_view("notes.md") : input.substr(newline + 1);
  const std::string& spelling = vault.spellings[size % vault.spellings.size()];

  check_names(dir);
  check_names(file);
  require_inside(vorn::resolve_lecture_dir(spelling, dir), vault.canonical);
  require_no_secret(vorn::lecture_read(spelling, dir, file));
  static const vorn::UniqueFd root(
      ::open(vault.canonical.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  require_opened_inside(root.get(), vault.canonical, dir);
  require_opened_inside(root.get(), vault.canonical, file);
  return 0;
}
