// Test-only writer for the crash-safety test: rewrites two lecture documents
// with the atomic write and appends lines, forever, until the test kills it.
// Usage: vorn_lecture_writer_child <vault> <dir> <round>
// It writes one byte to standard output once a first round of writes is done.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "store/lecture_crash_content.h"
#include "store/lecture_text.h"

namespace {

// A writer orphaned by a crashed test must not run on.
constexpr long kMaxWrites = 100'000;

// Appends outnumber document writes as they do in a recording, so that the
// kills land inside both.
constexpr int kAppendsPerWrite = 20;

bool write_once(const std::string& vault, const std::string& dir, int round, long n,
                std::mt19937& random) {
  // Sizes from a few bytes over a few pages to 128 KiB, so that kills land
  // inside small and large writes alike.
  std::uniform_int_distribution<std::size_t> size(16, std::size_t{128} * 1024);
  const char* documents[] = {"notes.md", "transcript.md"};
  const char* document = documents[n % 2];
  auto written = vorn::lecture_write(
      vault, dir, document, vorn::testing::crash_document(round, n, size(random)), std::nullopt);
  if (!written) {
    std::fprintf(stderr, "write failed: %s\n", written.error().text().c_str());
    return false;
  }
  for (int i = 0; i < kAppendsPerWrite; ++i) {
    auto appended = vorn::lecture_append(
        vault, dir, "sentences.jsonl", vorn::testing::crash_line(round, n * kAppendsPerWrite + i));
    if (!appended) {
      std::fprintf(stderr, "append failed: %s\n", appended.error().text().c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <vault> <dir> <round>\n", argv[0]);
    return 2;
  }
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const std::string vault = argv[1];
  const std::string dir = argv[2];
  const int round = std::atoi(argv[3]);
  std::mt19937 random(static_cast<unsigned>(round));
  for (long n = 0; n < kMaxWrites; ++n) {
    if (!write_once(vault, dir, round, n, random)) return 1;
    if (n == 0 && ::write(STDOUT_FILENO, "r", 1) != 1) return 1;
  }
  return 0;
}
