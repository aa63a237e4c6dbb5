// The model-list fetch: the host performs the web interface's GET requests for
// a provider's "/models" list, which the page cannot make itself because of
// cross-origin rules. It fetches nothing else and forwards only a short
// allow-list of request headers.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace vorn {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

// The provider's answer, passed on unjudged: a 401 is an answer, not an error.
struct ModelListAnswer {
  long status = 0;
  std::string body;  // UTF-8, invalid sequences replaced by U+FFFD
};

// Tests shorten these; the command uses the defaults.
struct ModelListLimits {
  std::chrono::milliseconds total_time{10'000};
  long max_redirects = 3;
  std::size_t max_body_bytes = 4'194'304;
};

// The URL rules: absolute, https (http only to a local host), no user name,
// password or query, and a path ending in "/models". The URL as it will be
// requested, or "llm_models.bad_url".
Result<std::string> model_list_url(std::string_view url);

// GETs `url` with `headers` (names "authorization", "x-api-key" and
// "anthropic-version", in any case). Errors: "llm_models.bad_url",
// "llm_models.bad_header", "llm_models.client", "llm_models.timeout",
// "llm_models.network", "llm_models.too_large". Up to `max_redirects`
// redirects are followed, none to plain http on a remote host, and the
// credential headers are not sent on to another origin. Nothing is logged:
// the headers carry provider keys.
Result<ModelListAnswer> llm_models_get(std::string_view url, const HeaderPairs& headers,
                                       const ModelListLimits& limits = {});

}  // namespace vorn
