#include "store/llm_models.h"

#include "core/utf8.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "store/test_http_server.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kCap = 4'194'304;

// The text of the error, or "" for a success.
template <typename T>
std::string error_of(const Result<T>& result) {
  return result ? "" : result.error().text();
}

// The header lines the echo route sent back, by lower-case name.
std::multimap<std::string, std::string> echoed_headers(const std::string& body) {
  std::multimap<std::string, std::string> headers;
  std::string_view rest = body;
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
    const std::size_t colon = line.find(':');
    std::string name(line.substr(0, colon));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view value = line.substr(colon + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    headers.emplace(std::move(name), std::string(value));
  }
  return headers;
}

TEST(ModelListUrl, FollowsTheUrlRules) {
  const std::pair<std::string_view, bool> cases[] = {
      {"https://api.example.com/v1/models", true},
      {"https://api.example.com/v1/models/", true},
      {"https://api.example.com/v1/models///", true},
      {"https://api.example.com/models", true},
      {"https://api.example.com:8443/openai/v1/models", true},
      {"HTTPS://API.EXAMPLE.COM/v1/models", true},
      {"https://api.example.com/v1/models#part", true},
      {"http://localhost/v1/models", true},
      {"http://localhost:11434/v1/models", true},
      {"http://127.0.0.1:8080/v1/models", true},
      {"http://[::1]:8080/v1/models", true},
      {"http://LOCALHOST/v1/models", true},
      // Parsers read these as 127.0.0.1 and the request goes there.
      {"http://127.1/v1/models", true},
      {"http://0x7f000001/v1/models", true},
      {"https://api.example.com/v1/beta/../models", true},
      {"https://api.example.com/v1/models?limit=100", false},
      {"https://api.example.com/v1/models?", false},
      {"https://user@api.example.com/v1/models", false},
      {"https://user:secret@api.example.com/v1/models", false},
      {"https://:secret@api.example.com/v1/models", false},
      {"https://api.example.com/v1/model", false},
      {"https://api.example.com/v1/xmodels", false},
      {"https://api.example.com/v1/models/list", false},
      {"https://api.example.com/", false},
      {"https://api.example.com", false},
      {"http://api.example.com/v1/models", false},
      {"http://192.168.1.20/v1/models", false},
      {"http://10.0.0.1:8080/v1/models", false},
      {"http://127.0.0.2/v1/models", false},
      {"http://localhost.example.com/v1/models", false},
      {"ftp://api.example.com/v1/models", false},
      {"file:///v1/models", false},
      {"http://:8080/v1/models", false},
      {"https://@api.example.com/v1/models", false},
      {"https://api.example.com/v1/models/..", false},
      {"/v1/models", false},
      {"api.example.com/v1/models", false},
      {"", false},
      {"https://api.example.com/v1/mo dels", false},
      {"https://api.example.com/v1/models\r\nx: y", false},
      {std::string_view("https://api.example.com/v1/models\0?q", 37), false},
  };
  for (const auto& [url, accepted] : cases) {
    EXPECT_EQ(error_of(model_list_url(url)), accepted ? "" : "llm_models.bad_url") << url;
  }
}

TEST(ModelListFetch, RefusesABadUrlBeforeLookingAtHeaders) {
  const auto result =
      llm_models_get("https://api.example.com/v1/models?x=1", {{"x-request-id", "1"}});
  EXPECT_EQ(error_of(result), "llm_models.bad_url");
}

TEST(ModelListFetch, AcceptsOnlyTheAllowedHeaderNames) {
  const testing::HttpServer server;
  const std::pair<std::string, std::string_view> cases[] = {
      {"authorization", ""},
      {"Authorization", ""},
      {"X-API-Key", ""},
      {"ANTHROPIC-VERSION", ""},
      {"x-request-id", "llm_models.bad_header"},
      {"cookie", "llm_models.bad_header"},
      {"host", "llm_models.bad_header"},
      {"authorization ", "llm_models.bad_header"},
      {"", "llm_models.bad_header"},
      {std::string("x-api-key\0", 10), "llm_models.bad_header"},
  };
  for (const auto& [name, error] : cases) {
    const auto result = llm_models_get(server.url("/echo/models"), {{name, "value"}});
    EXPECT_EQ(error_of(result), error) << name;
  }
}

TEST(ModelListFetch, ForwardsAllowedHeadersLowerCasedAndNothingElse) {
  const testing::HttpServer server;
  const HeaderPairs headers = {
      {"Authorization", "Bearer sk-test"},
      {"X-Api-Key", "key-1"},
      {"anthropic-version", "2023-06-01"},
  };
  const auto result = llm_models_get(server.url("/echo/models"), headers);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->status, 200);
  auto received = echoed_headers(result->body);
  // The client's own request basics are all that may come beside the caller's.
  received.erase("host");
  received.erase("accept");
  const std::multimap<std::string, std::string> expected = {
      {"authorization", "Bearer sk-test"},
      {"x-api-key", "key-1"},
      {"anthropic-version", "2023-06-01"},
  };
  EXPECT_EQ(received, expected) << result->body;
  // The names go out exactly as lower-cased, not only matched in any case.
  EXPECT_TRUE(result->body.contains("authorization: Bearer sk-test")) << result->body;
}

TEST(ModelListFetch, SendsAnEmptyHeaderValue) {
  const testing::HttpServer server;
  const auto result = llm_models_get(server.url("/echo/models"), {{"x-api-key", ""}});
  ASSERT_TRUE(result) << result.error().text();
  const auto received = echoed_headers(result->body);
  ASSERT_EQ(received.count("x-api-key"), 1U) << result->body;
  EXPECT_EQ(received.find("x-api-key")->second, "");
}

TEST(ModelListFetch, RefusesHeaderValuesThatHttpDoesNotAllow) {
  const testing::HttpServer server;
  const std::pair<HeaderPairs, std::string_view> cases[] = {
      {{{"authorization", "Bearer a\r\nx-injected: 1"}}, "llm_models.network"},
      {{{"authorization", "Bearer a\nb"}}, "llm_models.network"},
      {{{"x-api-key", std::string("key\0more", 8)}}, "llm_models.network"},
      {{{"x-api-key", "key\x7F"}}, "llm_models.network"},
      {{{"x-api-key", "key\twith tab"}}, ""},
      // A refused name decides even when an earlier value is also bad.
      {{{"x-api-key", "a\r\nb"}, {"x-request-id", "1"}}, "llm_models.bad_header"},
  };
  for (const auto& [headers, error] : cases) {
    const auto result = llm_models_get(server.url("/echo/models"), headers);
    EXPECT_EQ(error_of(result), error) << headers.front().second;
  }
}

TEST(ModelListFetch, AnswersAnyStatusWithItsBody) {
  const testing::HttpServer server;
  for (const int status : {200, 204, 400, 401, 403, 404, 429, 500, 503}) {
    const auto result =
        llm_models_get(server.url("/status/" + std::to_string(status) + "/models"), {});
    ASSERT_TRUE(result) << status << ": " << result.error().text();
    EXPECT_EQ(result->status, status);
    EXPECT_EQ(result->body, status == 204 ? "" : "status " + std::to_string(status));
  }
}

TEST(ModelListFetch, CapsTheBodyAtFourMebibytes) {
  const testing::HttpServer server;
  const std::pair<std::size_t, std::string_view> cases[] = {
      {0, ""},
      {1, ""},
      {kCap - 1, ""},
      {kCap, ""},
      {kCap + 1, "llm_models.too_large"},
      {2 * kCap, "llm_models.too_large"},
  };
  for (const auto& [size, error] : cases) {
    const auto result = llm_models_get(server.url("/size/" + std::to_string(size) + "/models"), {});
    EXPECT_EQ(error_of(result), error) << size;
    if (result) {
      EXPECT_EQ(result->body.size(), size);
    }
  }
}

TEST(ModelListFetch, FollowsAtMostThreeRedirects) {
  const testing::HttpServer server;
  const std::pair<int, std::string_view> cases[] = {
      {0, ""}, {1, ""}, {3, ""}, {4, "llm_models.network"}, {10, "llm_models.network"}};
  for (const auto& [hops, error] : cases) {
    const auto result =
        llm_models_get(server.url("/redirect/" + std::to_string(hops) + "/models"), {});
    EXPECT_EQ(error_of(result), error) << hops;
    if (result) {
      EXPECT_EQ(result->status, 200);
      EXPECT_EQ(result->body, "arrived");
    }
  }
}

TEST(ModelListFetch, KeepsProviderKeysOnTheirOriginAcrossRedirects) {
  const testing::HttpServer server;
  const HeaderPairs headers = {
      {"Authorization", "Bearer sk-test"},
      {"x-api-key", "key-1"},
      {"anthropic-version", "2023-06-01"},
  };
  const std::pair<std::string_view, bool> cases[] = {{"/home/models", true},
                                                     {"/away/models", false}};
  for (const auto& [path, keys_follow] : cases) {
    const auto result = llm_models_get(server.url(path), headers);
    ASSERT_TRUE(result) << result.error().text();
    const auto received = echoed_headers(result->body);
    EXPECT_EQ(received.contains("authorization"), keys_follow) << path;
    EXPECT_EQ(received.contains("x-api-key"), keys_follow) << path;
    EXPECT_TRUE(received.contains("anthropic-version")) << path;
  }
}

TEST(ModelListFetch, TimesOutOnAServerThatNeverAnswers) {
  const testing::HttpServer server;
  const auto result =
      llm_models_get(server.url("/silent/models"), {}, ModelListLimits{.total_time = 300ms});
  EXPECT_EQ(error_of(result), "llm_models.timeout");
}

TEST(ModelListFetch, ReportsOtherFailuresAsNetwork) {
  std::string closed_url;
  {
    const testing::HttpServer closed;
    closed_url = closed.url("/status/200/models");
  }
  const testing::HttpServer server;
  const std::string urls[] = {server.url("/drop/models"), closed_url};
  for (const std::string& url : urls) {
    EXPECT_EQ(error_of(llm_models_get(url, {}, ModelListLimits{.total_time = 5s})),
              "llm_models.network")
        << url;
  }
}

TEST(ModelListFetch, ReplacesInvalidUtf8InTheBody) {
  const testing::HttpServer server;
  const auto result = llm_models_get(server.url("/bytes/models"), {});
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->body, "ok \uFFFD \uFFFD \uFFFD end");
}

}  // namespace
}  // namespace vorn
