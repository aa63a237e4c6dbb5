// The English recordings of Debian's pocketsphinx-testdata with their
// transcripts, for tests and benchmarks of the offline recogniser.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vorn::recognition::testing {

// Holds one WAV file for each entry of librivox_recordings(), found by the entry's name.
inline const std::filesystem::path kLibrivoxDir = "/usr/share/pocketsphinx/test/data/librivox";

struct Recording {
  // The file name without its extension; read_recording adds ".wav".
  std::string name;
  std::string transcript;  // lower-case words
};

inline const std::vector<Recording>& librivox_recordings() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // returned reference.
  static const std::vector<Recording> recordings = {
      {"sense_and_sensibility_01_austen_64kb-0870",
       "and mister john dashwood had then leisure to consider how much there might be prudently "
       "in his power to do for them"},
      {"sense_and_sensibility_01_austen_64kb-0880", "he was not an ill disposed young man"},
      {"sense_and_sensibility_01_austen_64kb-0890",
       "unless to be rather cold hearted and rather selfish is to be ill disposed"},
      {"sense_and_sensibility_01_austen_64kb-0920",
       "had he married a more a amiable woman he might have been made still more respectable "
       "than he was"},
      {"sense_and_sensibility_01_austen_64kb-0930", "he might even have been made amiable himself"},
  };
  return recordings;
}

// The samples of a 16 kHz mono 16-bit WAV file (its "data" chunk); empty
// when the file cannot be read.
inline std::vector<std::int16_t> read_wav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives no bytes, so the loop below is not entered and the result
  // is empty.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The chunks start after the 12-byte header: "RIFF", a length and "WAVE".
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    std::uint32_t size = 0;
    // The length follows the chunk's 4-byte id. It is copied out because the offset need not be
    // aligned for a 32-bit read.
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "data") == 0) {
      // A length beyond the end of the file is cut to the bytes there are, and an odd last byte is
      // dropped: 1000 declared with 601 left gives 300 samples.
      const std::size_t count = std::min<std::size_t>(size, bytes.size() - at - 8) / 2;
      std::vector<std::int16_t> samples(count);
      std::memcpy(samples.data(), bytes.data() + at + 8, count * 2);
      return samples;
    }
    // Chunks are padded to an even length that the length field leaves out: a chunk of 5 bytes
    // moves on by 8 + 5 + 1 = 14.
    at += 8 + size + (size % 2);
  }
  return {};
}

inline std::vector<std::int16_t> read_recording(const Recording& recording) {
  return read_wav(kLibrivoxDir / (recording.name + ".wav"));
}

}  // namespace vorn::recognition::testing
