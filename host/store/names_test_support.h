// Names made of Chinese characters, three bytes each in UTF-8, for the tests
// of the name length limits.
#pragma once

#include <string>

namespace vorn::testing {

inline std::string cjk(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "讲";
  return text;
}

}  // namespace vorn::testing
