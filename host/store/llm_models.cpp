#include "store/llm_models.h"

#include "core/utf8.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

namespace {

constexpr std::string_view kBadUrl = "llm_models.bad_url";
constexpr std::string_view kBadHeader = "llm_models.bad_header";
constexpr std::string_view kClient = "llm_models.client";
constexpr std::string_view kTimeout = "llm_models.timeout";
constexpr std::string_view kNetwork = "llm_models.network";
constexpr std::string_view kTooLarge = "llm_models.too_large";

constexpr std::array<std::string_view, 3> kAllowedHeaders = {"authorization", "x-api-key",
                                                             "anthropic-version"};
// Plain http would carry provider keys in the clear, so only these hosts may use it.
constexpr std::array<std::string_view, 4> kLocalHosts = {"localhost", "127.0.0.1", "[::1]", "::1"};
constexpr std::string_view kModelsSuffix = "/models";

// libcurl handles, freed by their own functions.
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;
using TextPtr = std::unique_ptr<char, TextDeleter>;

// curl_global_init is not safe to race with other libcurl calls, so every
// caller goes through the one initialisation.
bool curl_initialised() {
  static std::once_flag once;
  static CURLcode result = CURLE_FAILED_INIT;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result == CURLE_OK;
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower;
}

bool is_one_of(std::string_view value, const auto& set) {
  return std::ranges::find(set, value) != set.end();
}

// A part of a parsed URL; nullopt when the URL has none.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  const TextPtr text(raw);
  return std::string(text.get());
}

bool path_names_models(std::string_view path) {
  while (path.ends_with('/')) path.remove_suffix(1);
  return path.size() >= kModelsSuffix.size() && path.ends_with(kModelsSuffix);
}

bool scheme_allowed(std::string_view scheme, std::string_view host) {
  if (scheme == "https") return true;
  return scheme == "http" && is_one_of(host, kLocalHosts);
}

// What HTTP allows in a field value: no control bytes but tab. libcurl would
// otherwise send a CR or LF as written and split the header.
bool header_value_valid(std::string_view value) {
  return std::ranges::none_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

Result<SlistPtr> request_headers(const HeaderPairs& headers) {
  std::vector<std::string> lines;
  lines.reserve(headers.size());
  for (const auto& [name, value] : headers) {
    std::string line = ascii_lower(name);
    if (!is_one_of(line, kAllowedHeaders)) return fail(kBadHeader);
    // "name:" with nothing after it tells libcurl to drop the header; "name;"
    // is its way of sending an empty value.
    line += value.empty() ? ";" : ": ";
    line += value;
    lines.push_back(std::move(line));
  }
  // The names are judged first, so a bad name decides even after a bad value.
  for (const auto& header : headers) {
    if (!header_value_valid(header.second)) return fail(kNetwork);
  }
  SlistPtr list;
  for (const std::string& line : lines) {
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    if (longer == nullptr) return fail(kClient);
    static_cast<void>(list.release());
    list.reset(longer);
  }
  return list;
}

struct BodySink {
  std::string data;
  std::size_t max_bytes = 0;
  bool too_large = false;
};

// Refusing a chunk (a short count) makes libcurl abort the transfer.
std::size_t append_body(char* chunk, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t bytes = size * count;
  if (sink->data.size() + bytes > sink->max_bytes) {
    sink->too_large = true;
    return 0;
  }
  sink->data.append(chunk, bytes);
  return bytes;
}

Result<EasyPtr> make_client(const std::string& url, std::chrono::milliseconds time_left,
                            BodySink& sink) {
  if (!curl_initialised()) return fail(kClient);
  EasyPtr easy(curl_easy_init());
  if (!easy) return fail(kClient);
  CURL* e = easy.get();
  const bool configured =
      curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      // Redirects are followed one by one in llm_models_get, which checks each hop.
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(time_left.count())) == CURLE_OK &&
      // Signals cannot time out a resolver on a pool thread.
      curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      // A proxy of the user's environment has no business with a local server.
      curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1") == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &append_body) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
  if (!configured) return fail(kClient);
  return easy;
}

struct Origin {
  std::string scheme;
  std::string host;
  std::string port;

  bool operator==(const Origin&) const = default;
};

// Scheme, host and port (the scheme's default when none is written), lower case.
std::optional<Origin> origin_of(const std::string& url) {
  const UrlPtr parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  const auto scheme = url_part(parsed.get(), CURLUPART_SCHEME);
  const auto host = url_part(parsed.get(), CURLUPART_HOST);
  char* raw_port = nullptr;
  if (!scheme || !host ||
      curl_url_get(parsed.get(), CURLUPART_PORT, &raw_port, CURLU_DEFAULT_PORT) != CURLUE_OK) {
    return std::nullopt;
  }
  const TextPtr port(raw_port);
  return Origin{ascii_lower(*scheme), ascii_lower(*host), port.get()};
}

bool is_credential(const std::pair<std::string, std::string>& header) {
  const std::string name = ascii_lower(header.first);
  return name == "authorization" || name == "x-api-key";
}

struct Reply {
  long status = 0;
  std::string body;
  std::optional<std::string> redirect;  // where a redirect points, absolute
};

Result<Reply> fetch_once(const std::string& target, const curl_slist* headers,
                         std::size_t max_body_bytes,
                         std::chrono::steady_clock::time_point deadline) {
  const auto time_left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (time_left.count() <= 0) return fail(kTimeout);
  BodySink sink{.max_bytes = max_body_bytes};
  const EasyPtr easy = VORN_TRY(make_client(target, time_left, sink));
  if (curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers) != CURLE_OK) {
    return fail(kClient);
  }
  const CURLcode code = curl_easy_perform(easy.get());
  if (sink.too_large) return fail(kTooLarge);
  if (code == CURLE_OPERATION_TIMEDOUT) return fail(kTimeout);
  if (code != CURLE_OK) return fail(kNetwork);
  Reply reply;
  char* location = nullptr;
  if (curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &reply.status) != CURLE_OK ||
      curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &location) != CURLE_OK) {
    return fail(kNetwork);
  }
  if (location != nullptr) reply.redirect = location;
  reply.body = utf8_lossy(sink.data);
  return reply;
}

}  // namespace

// Checks the URL rules on libcurl's own parse and returns its normalised form,
// so the request goes exactly where the checks looked.
Result<std::string> model_list_url(std::string_view text) {
  // A NUL would cut the C string libcurl sees; a "?" anywhere before the
  // fragment is a query, even an empty one that the parser might drop.
  if (text.contains('\0') || text.substr(0, text.find('#')).contains('?')) return fail(kBadUrl);
  const UrlPtr url(curl_url());
  if (!url) return fail(kClient);
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) {
    return fail(kBadUrl);
  }
  const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  const auto host = url_part(url.get(), CURLUPART_HOST);
  const auto path = url_part(url.get(), CURLUPART_PATH);
  if (!scheme || !host || host->empty() || !path) return fail(kBadUrl);
  if (!scheme_allowed(ascii_lower(*scheme), ascii_lower(*host))) return fail(kBadUrl);
  if (url_part(url.get(), CURLUPART_USER) || url_part(url.get(), CURLUPART_PASSWORD) ||
      url_part(url.get(), CURLUPART_QUERY)) {
    return fail(kBadUrl);
  }
  if (!path_names_models(*path)) return fail(kBadUrl);
  auto normalised = url_part(url.get(), CURLUPART_URL);
  if (!normalised) return fail(kBadUrl);
  return std::move(*normalised);
}

Result<ModelListAnswer> llm_models_get(std::string_view url, const HeaderPairs& headers,
                                       const ModelListLimits& limits) {
  std::string target = VORN_TRY(model_list_url(url));
  // Names and values are judged before anything is sent.
  SlistPtr header_list = VORN_TRY(request_headers(headers));
  HeaderPairs sent = headers;
  const auto deadline = std::chrono::steady_clock::now() + limits.total_time;
  for (long hop = 0;; ++hop) {
    const Reply reply =
        VORN_TRY(fetch_once(target, header_list.get(), limits.max_body_bytes, deadline));
    if (!reply.redirect) return ModelListAnswer{.status = reply.status, .body = reply.body};
    if (hop == limits.max_redirects) return fail(kNetwork);
    const auto from = origin_of(target);
    const auto to = origin_of(*reply.redirect);
    // A redirect may not lead to plain http on another machine, and a
    // provider key never follows it to another origin.
    if (!from || !to || !scheme_allowed(to->scheme, to->host)) return fail(kNetwork);
    if (*to != *from && std::erase_if(sent, is_credential) > 0) {
      header_list = VORN_TRY(request_headers(sent));
    }
    target = *reply.redirect;
  }
}

}  // namespace vorn
