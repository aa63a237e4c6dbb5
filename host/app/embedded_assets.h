// The built web interface, compiled into the executable.
#pragma once

#include <cstddef>
#include <map>
#include <string_view>

#include "bridge/asset_source.h"

namespace vorn {

struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/assets/index-3f2a.js"
  const unsigned char* bytes;
  std::size_t size;
};

// Written at build time from the web build's output folder.
extern const EmbeddedFile kEmbeddedWebFiles[];
extern const std::size_t kEmbeddedWebFileCount;

class EmbeddedAssets : public bridge::AssetSource {
 public:
  EmbeddedAssets();
  std::optional<bridge::Asset> find(std::string_view path) const override;

 private:
  std::map<std::string_view, const EmbeddedFile*, std::less<>> files_;
};

}  // namespace vorn
