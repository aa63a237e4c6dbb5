/*
 * Runs the guard through a table of requests, each with the status it must be refused with, or
 * nullopt when it may pass, then checks the token search in subprotocol lists. All cases share one
 * guard for port 4711.
 */
#include "bridge/request_guard.h"

#include <gtest/gtest.h>

namespace vorn::bridge {
namespace {

// The facts hold views into this string, so it has to outlive them.
const std::string kToken(64, 'a');

struct GuardCase {
  std::string_view what;
  RequestFacts facts;
  std::optional<unsigned> refused_with;
};

TEST(RequestGuardTest, AllowsOnlyOwnHostOwnOriginAndTheToken) {
  const RequestGuard guard(4711, kToken);
  const std::string other_token(64, 'b');
  // Most rows change one fact of an acceptable request, so a failure points at one check. The
  // prefix row passes 63 of the 64 characters, which must not count as a match.
  const GuardCase cases[] = {
      {"page file, own host", {"127.0.0.1:4711", std::nullopt, std::nullopt, false}, std::nullopt},
      {"localhost name", {"localhost:4711", "http://localhost:4711", kToken, true}, std::nullopt},
      {"invoke with token",
       {"127.0.0.1:4711", "http://127.0.0.1:4711", kToken, true},
       std::nullopt},
      {"rebinding host", {"evil.example:4711", std::nullopt, kToken, true}, 403},
      {"wrong port", {"127.0.0.1:4712", std::nullopt, kToken, true}, 403},
      {"no host", {"", std::nullopt, kToken, true}, 403},
      {"foreign origin", {"127.0.0.1:4711", "http://evil.example", kToken, true}, 403},
      {"https origin", {"127.0.0.1:4711", "https://127.0.0.1:4711", kToken, true}, 403},
      {"null origin", {"127.0.0.1:4711", "null", kToken, true}, 403},
      {"foreign origin on a page file",
       {"127.0.0.1:4711", "http://evil.example", std::nullopt, false},
       403},
      {"missing token", {"127.0.0.1:4711", std::nullopt, std::nullopt, true}, 401},
      {"wrong token", {"127.0.0.1:4711", std::nullopt, other_token, true}, 401},
      {"token prefix",
       {"127.0.0.1:4711", std::nullopt, std::string_view(kToken).substr(0, 63), true},
       401},
  };
  for (const auto& c : cases) {
    const auto refusal = guard.check(c.facts);
    // Reducing the refusal to an optional status lets one comparison cover both allowed and
    // refused rows.
    EXPECT_EQ(refusal ? std::optional(refusal->status) : std::nullopt, c.refused_with) << c.what;
  }
}

TEST(RequestGuardTest, FindsTheTokenAmongSubprotocols) {
  // The space after the comma has to be trimmed, or the prefix would not match.
  EXPECT_EQ(token_from_subprotocols("vorn, vorn.token.abc"), "abc");
  EXPECT_EQ(token_from_subprotocols("vorn.token.abc,vorn"), "abc");
  EXPECT_EQ(token_from_subprotocols("vorn"), std::nullopt);
  EXPECT_EQ(token_from_subprotocols(""), std::nullopt);
}

}  // namespace
}  // namespace vorn::bridge
