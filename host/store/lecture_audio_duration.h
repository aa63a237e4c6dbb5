// Durations of the recorder's audio parts, read from as little of each file
// as possible: WAV from its size alone, Ogg/Opus from its first page and the
// last page found in its tail.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vorn {

// How much of an Ogg/Opus file's head and tail the duration needs.
inline constexpr std::size_t kOpusHeadBytes = 64;
inline constexpr std::size_t kOpusTailBytes = std::size_t{128} * 1024;

// The recorder writes 16 kHz mono 16-bit PCM after a 44-byte header, 32 bytes
// per millisecond. nullopt for a file that holds no samples.
std::optional<std::uint64_t> wav_duration_ms(std::uintmax_t file_size);

// `head` is the file's first bytes (up to 64), `tail` its last bytes (up to
// 128 KiB, the whole file when smaller). The duration is the granule position
// of the last complete page of the first page's stream, less the pre-skip, at
// 48 kHz. nullopt when the head is not Ogg/Opus or no such page is in `tail`.
std::optional<std::uint64_t> opus_duration_ms(std::string_view head, std::string_view tail);

// Reads the needed bytes of the open regular file `fd` and applies the above.
std::optional<std::uint64_t> opus_file_duration_ms(int fd);

// The same for the file at `path`, opened without following a link.
std::optional<std::uint64_t> opus_file_duration_ms(const std::filesystem::path& path);

}  // namespace vorn
