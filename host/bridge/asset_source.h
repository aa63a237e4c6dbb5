// The files of the web interface, served to anyone who may reach the port:
// they are the application itself and hold nothing secret.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace vorn::bridge {

struct Asset {
  std::span<const unsigned char> bytes;
  std::string_view content_type;
};

class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // `path` begins with "/"; "/" itself means the page.
  virtual std::optional<Asset> find(std::string_view path) const = 0;
};

std::string_view content_type_for(std::string_view path);

}  // namespace vorn::bridge
