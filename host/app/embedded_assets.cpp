/*
 * Indexes the compiled-in web files by path once, at construction, and answers lookups from that
 * index: `/` stands for `/index.html`, and an unknown path gives no asset.
 */
#include "app/embedded_assets.h"

namespace vorn {

EmbeddedAssets::EmbeddedAssets() {
  for (std::size_t i = 0; i < kEmbeddedWebFileCount; ++i) {
    files_.emplace(kEmbeddedWebFiles[i].path, &kEmbeddedWebFiles[i]);
  }
}

std::optional<bridge::Asset> EmbeddedAssets::find(std::string_view path) const {
  if (path == "/") path = "/index.html";
  const auto found = files_.find(path);
  if (found == files_.end()) return std::nullopt;
  const EmbeddedFile& file = *found->second;
  return bridge::Asset{{file.bytes, file.size}, bridge::content_type_for(path)};
}

}  // namespace vorn
