/*
 * Turns an opened file and an optional Range header into an answer: the whole file with 200, one
 * slice of it with 206, or a finished 416. No file data is read here; the descriptor moves into
 * the slice for whoever sends it.
 */
#include "bridge/file_response.h"

#include "bridge/asset_source.h"
#include "bridge/byte_range.h"

namespace vorn::bridge {

namespace {

constexpr std::uint64_t kMaxRangeBytes = std::uint64_t{4} * 1024 * 1024;

}  // namespace

FileAnswer file_answer(OpenedFile file, std::optional<std::string_view> range_header) {
  const std::uint64_t size = file.size;
  FileSlice slice{.fd = std::move(file.fd),
                  .content_type = std::string(content_type_for(file.path.filename().string())),
                  .length = size,
                  .headers = {{"Accept-Ranges", "bytes"}}};
  if (!range_header) return slice;
  const auto range = parse_byte_range(*range_header, size, kMaxRangeBytes);
  if (!range) {
    return InvokeResponse{416,
                          "text/plain; charset=utf-8",
                          "range not satisfiable",
                          {{"Content-Range", "bytes */" + std::to_string(size)}}};
  }
  slice.status = 206;
  slice.first = range->first;
  // Both ends of the range are inclusive, hence the added 1: "bytes=0-3" gives first 0, last 3 and
  // a length of 4.
  slice.length = range->last - range->first + 1;
  slice.headers.emplace_back("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                                  std::to_string(range->last) + "/" +
                                                  std::to_string(size));
  return slice;
}

}  // namespace vorn::bridge
