/*
 * Maps a path's ending to a content type by a linear search of a fixed table, with a generic
 * binary type for the rest.
 */
#include <array>
#include <utility>

#include "bridge/asset_source.h"

namespace vorn::bridge {

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
      {".onnx", "application/octet-stream"},
      {".map", "application/json"},
      {".opus", "audio/ogg"},
      {".wav", "audio/wav"},
  }};
  // Matching is case-sensitive, so ".PNG" gets the fallback. The leading dot keeps ".js" from
  // matching "a.mjs", so the order of entries does not matter.
  for (const auto& [extension, type] : kTypes) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace vorn::bridge
