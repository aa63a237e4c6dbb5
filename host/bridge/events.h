// Host events ("vorn:main-visible", "vorn:hotkey", ...) go to every window.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace vorn::bridge {

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view name, const nlohmann::json& payload) = 0;
};

}  // namespace vorn::bridge
