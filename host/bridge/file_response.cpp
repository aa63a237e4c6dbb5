#include "bridge/file_response.h"

#include <fstream>

#include "bridge/asset_source.h"
#include "bridge/byte_range.h"

namespace vorn::bridge {

namespace {

constexpr std::uint64_t kMaxRangeBytes = std::uint64_t{4} * 1024 * 1024;

std::optional<std::string> read_bytes(std::ifstream& file, std::uint64_t first,
                                      std::uint64_t length) {
  std::string bytes(length, '\0');
  file.seekg(static_cast<std::streamoff>(first));
  file.read(bytes.data(), static_cast<std::streamsize>(length));
  if (static_cast<std::uint64_t>(file.gcount()) != length) return std::nullopt;
  return bytes;
}

}  // namespace

InvokeResponse file_response(const std::filesystem::path& path,
                             std::optional<std::string_view> range_header) {
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  std::ifstream file(path, std::ios::binary);
  if (ec || !file) return text_response(404, "not found");
  const std::string type(content_type_for(path.filename().string()));
  if (!range_header) {
    auto bytes = read_bytes(file, 0, size);
    if (!bytes) return text_response(404, "not found");
    return {200, type, std::move(*bytes), {{"Accept-Ranges", "bytes"}}};
  }
  const auto range = parse_byte_range(*range_header, size, kMaxRangeBytes);
  if (!range) {
    return {416,
            "text/plain; charset=utf-8",
            "range not satisfiable",
            {{"Content-Range", "bytes */" + std::to_string(size)}}};
  }
  auto bytes = read_bytes(file, range->first, range->last - range->first + 1);
  if (!bytes) return text_response(404, "not found");
  return {206,
          type,
          std::move(*bytes),
          {{"Accept-Ranges", "bytes"},
           {"Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                 std::to_string(range->last) + "/" + std::to_string(size)}}};
}

}  // namespace vorn::bridge
