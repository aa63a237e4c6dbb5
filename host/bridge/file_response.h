// The answer to a GET of a registered local file: the whole file, or the
// one range a "Range" header asks for (at most 4 MiB of it at a time).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/file_capabilities.h"
#include "bridge/invoke.h"

namespace vorn::bridge {

// The part of an open file that the answer carries, with its status (200
// or 206) and headers.
struct FileSlice {
  UniqueFd fd;
  unsigned status = 200;
  std::string content_type;
  std::uint64_t first = 0;
  std::uint64_t length = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // Accept-Ranges, Content-Range
};

// A slice to stream, or an answer complete as it is (416).
using FileAnswer = std::variant<FileSlice, InvokeResponse>;

FileAnswer file_answer(OpenedFile file, std::optional<std::string_view> range_header);

}  // namespace vorn::bridge
