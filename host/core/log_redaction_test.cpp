#include "core/log_redaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

struct SecretCase {
  std::string what;
  std::string message;
  std::string expected;
  std::vector<std::string> secrets;  // none of these may survive
};

TEST(RedactionTest, EveryCredentialShapeIsMasked) {
  const SecretCase cases[] = {
      {"bearer header",
       "ws.connect Authorization: Bearer abcdefgh12345678",
       "ws.connect Authorization: Bearer ***",
       {"abcdefgh12345678"}},
      {"scheme word as written, any case",
       "BEARER aB.c~d+e/f=g-h_i and basic dXNlcjpwYXNzd29yZA==",
       "BEARER *** and basic ***",
       {"aB.c~d+e/f=g-h_i", "dXNlcjpwYXNzd29yZA=="}},
      {"basic after a key",
       "authorization=Basic dXNlcjpwYXNz",
       "authorization=Basic ***",
       {"dXNlcjpwYXNz"}},
      {"api_key", "api_key=abc123", "api_key=***", {"abc123"}},
      {"api-key with colon", "api-key: abc123", "api-key: ***", {"abc123"}},
      {"apikey upper case", "APIKEY=Zq9", "APIKEY=***", {"Zq9"}},
      {"access key", "access_key = \"AbC\"", "access_key = \"***\"", {"AbC"}},
      {"access-key", "access-key:xyz", "access-key:***", {"xyz"}},
      {"secret", "secret=s3cr3t", "secret=***", {"s3cr3t"}},
      {"token in a query", "GET /v1?token=abc&x=1", "GET /v1?token=***&x=1", {"abc"}},
      {"password", "password=hunter2;next", "password=***;next", {"hunter2"}},
      {"passwd", "passwd: 'hunter2'", "passwd: '***'", {"hunter2"}},
      {"x-api-key header", "x-api-key: k-12", "x-api-key: ***", {"k-12"}},
      {"JSON member",
       R"({"api_key": "xyz789", "n": 1})",
       R"({"api_key": "***", "n": 1})",
       {"xyz789"}},
      {"value ends at a comma", "token=abc,user=me", "token=***,user=me", {"abc"}},
      {"compound name", "oauth access_token=ya29abc", "oauth access_token=***", {"ya29abc"}},
      {"environment style",
       "AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
       "AWS_SECRET_ACCESS_KEY=***",
       {"wJalrXUtnFEMI", "K7MDENG", "bPxRfiCY"}},
      {"client secret", "client_secret=shh", "client_secret=***", {"shh"}},
      {"OpenAI key",
       "llm.auth key sk-abcdefghijklmnop1234 refused",
       "llm.auth key *** refused",
       {"sk-abcdefghijklmnop1234"}},
      {"OpenAI project key", "sk-proj-Ab_cd-EF12345678", "***", {"sk-proj"}},
      {"Google key",
       "url=https://x.test/?k AIzaSyA1234567890abcdefghij",
       "url=https://x.test/?k ***",
       {"AIzaSy"}},
      {"Groq key", "gsk_abcdefghijklmnop1234", "***", {"gsk_"}},
      {"xAI key", "(xai-abcdefghijklmnop1234)", "(***)", {"xai-"}},
      {"GitHub personal token", "ghp_abcdefghijklmnopqrst12", "***", {"ghp_"}},
      {"GitHub OAuth token", "gho_abcdefghijklmnopqrst12", "***", {"gho_"}},
      {"GitHub user token", "ghu_abcdefghijklmnopqrst12", "***", {"ghu_"}},
      {"GitHub server token", "ghs_abcdefghijklmnopqrst12", "***", {"ghs_"}},
      {"GitHub refresh token", "ghr_abcdefghijklmnopqrst12", "***", {"ghr_"}},
      {"AWS access key id", "id AKIAIOSFODNN7EXAMPLE used", "id *** used", {"AKIAIOSFODNN7"}},
      {"long token of 32",
       "session 0123456789abcdef0123456789abcdef ok",
       "session *** ok",
       {"0123456789abcdef"}},
      {"long token with dashes",
       "id=x a1b2c3d4-e5f6-a7b8-c9d0-e1f2a3b4c5d6e7",
       "id=x ***",
       {"a1b2c3d4"}},
      {"several in one line",
       "token=a1 password=b2 Bearer cccccccc",
       "token=*** password=*** Bearer ***",
       {"a1", "b2", "cccccccc"}},
      {"behind invalid UTF-8", "\xff token=abc\xfe", "\xff token=***", {"abc"}},
  };
  for (const auto& c : cases) {
    const std::string out = redact(c.message);
    EXPECT_EQ(out, c.expected) << c.what;
    for (const auto& secret : c.secrets) {
      EXPECT_EQ(out.find(secret), std::string::npos) << c.what << ": " << secret;
    }
  }
}

TEST(RedactionTest, OrdinaryLinesAreLeftAlone) {
  const std::string kept[] = {
      "app.start epochMs=1772439300000",
      "audio.non_finite_samples replaced=3",
      "ai.request role=notes model=gpt-4o status=200 max_tokens=500",
      "usage tokens: 12 token_count=5",
      "Authorization: Bearer short",      // under 8 characters after the scheme
      "password= ",                       // no value
      "task-abcdefghijklmnopqrstu",       // "sk-" inside a word
      "abcdefghijklmnopqrstuvwxyz01234",  // 31 token characters
      "lecture.busy: permission denied",
  };
  for (const auto& line : kept) EXPECT_EQ(redact(line), line);
}

}  // namespace
}  // namespace vorn
