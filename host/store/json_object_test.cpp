/*
 * Checks which texts pass as one JSON object, from surrounding whitespace and repeated keys to
 * trailing bytes and deep nesting.
 */
#include "store/json_object.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

TEST(JsonObjectText, AcceptsExactlyOneObject) {
  // Cases with an embedded NUL give their length explicitly; without it the string would end at
  // the NUL, and the three-byte case would shrink to a valid "{}".
  const std::pair<std::string, bool> cases[] = {
      {"{}", true},
      {" \n\t{ } \r\n", true},
      {R"({"a":[1,{"b":null}],"c":"\u00e9"})", true},
      {R"({"a":1,"a":2})", true},
      {"[]", false},
      {"[{}]", false},
      {"\"{}\"", false},
      {"1", false},
      {"null", false},
      {"true", false},
      {"", false},
      {"   ", false},
      {"{", false},
      {"{}}", false},
      {"{} {}", false},
      {"{}x", false},
      {"{,}", false},
      {R"({"a":})", false},
      {R"({'a':1})", false},
      {"/* c */ {}", false},
      {"{\"a\":\"\xff\"}", false},
      {std::string("{}\0", 3), false},
      {std::string("{}\0{", 4), false},
      {std::string("{\"a\":\"x\0\"}", 10), false},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(is_json_object_text(text), expected) << text;
  }
}

TEST(JsonObjectText, StaysCheapOnDeepNesting) {
  // A checker that recursed once per level could run out of stack at a million open brackets.
  const std::size_t depth = 1'000'000;
  const std::string nested = "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
  EXPECT_TRUE(is_json_object_text(nested));
  EXPECT_FALSE(is_json_object_text(std::string(depth, '[')));
}

}  // namespace
}  // namespace vorn
