/*
 * Checks the JSON gate with tables of texts and expected verdicts, from the plain object check up
 * to the nesting limit. The depth scan, the object check and both parsers are run on the same
 * nested texts, so a limit applied in one but not in another shows up as a failure. The last test
 * covers what the parsers return: a single value, with member order kept by the ordered variant.
 */
#include "core/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

TEST(JsonObjectText, AcceptsExactlyOneObject) {
  // Texts holding a NUL carry an explicit length, because building a std::string from a bare
  // literal would stop at the NUL and test a different text.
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

// The object is level 1 and the arrays supply the rest: depth 3 gives {"a":[[]]}. Depth must be at
// least 2 for valid JSON, and 0 would wrap depth - 1 around to a huge count.
std::string nested_object(std::size_t depth) {
  return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

TEST(JsonText, RefusesNestingBeyondTheLimitWithoutBuildingIt) {
  struct Case {
    const char* name;
    std::string text;
    bool within;
  };
  const Case cases[] = {
      {"at the limit", nested_object(kMaxJsonDepth), true},
      {"one level more", nested_object(kMaxJsonDepth + 1), false},
      {"a million levels", nested_object(1'000'000), false},
      {"unclosed brackets", std::string(100'000, '['), false},
      {"brackets inside a string", "{\"a\":\"" + std::string(1000, '[') + "\"}", true},
      {"an escaped quote keeps the string open", "{\"a\":\"\\\"" + std::string(1000, '{') + "\"}",
       true},
      {"closers alone", std::string(1000, ']'), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_depth_within(c.text), c.within) << c.name;
    // Passing the depth scan does not make a text JSON: a thousand closers pass, since the count
    // stops at zero, yet the parsers must refuse them.
    const bool valid_json = c.text.front() == '{' && c.name != std::string("unclosed brackets");
    EXPECT_EQ(is_json_object_text(c.text), c.within && valid_json) << c.name;
    EXPECT_EQ(parse_json(c.text).has_value(), c.within && valid_json) << c.name;
    EXPECT_EQ(parse_ordered_json(c.text).has_value(), c.within && valid_json) << c.name;
  }
}

TEST(JsonText, ParsesOneValueAndKeepsOrderWhenAsked) {
  EXPECT_FALSE(parse_json("{} {}").has_value());
  EXPECT_FALSE(parse_json(std::string("{}\0", 3)).has_value());
  EXPECT_EQ(parse_json("[1, 2]"), nlohmann::json({1, 2}));
  // Compared as text because nlohmann::json sorts its keys and would write "a" first.
  EXPECT_EQ(parse_ordered_json(R"({"b":1,"a":2})")->dump(), R"({"b":1,"a":2})");
}

}  // namespace
}  // namespace vorn
