/*
 * Walks the headers a command declares rather than those sent, so an undeclared header never
 * reaches the result, and passes each value found through decode_one for its checks.
 */
#include "app/raw_headers.h"

namespace vorn {

namespace {

Result<std::string> decode_one(const RawSpec& spec, const RawHeaderSpec& header,
                               const std::string& value) {
  // A limit of 0 means no limit, and the size counted is that of the value as sent, before
  // decoding.
  if (spec.max_header_bytes != 0 && value.size() > spec.max_header_bytes) {
    return fail(spec.bad_header_code);
  }
  if (header.kind != HeaderKind::name) {
    if (!bridge::header_chars_ok(value, bridge::HeaderCharset::printable_or_tab)) {
      return fail(spec.bad_header_code);
    }
    return value;
  }
  auto decoded = bridge::decode_name_header(value, spec.charset);
  if (!decoded) return fail(spec.bad_header_code);
  return std::move(*decoded);
}

}  // namespace

Result<HeaderMap> decode_raw_headers(const RawSpec& spec, const HeaderMap& sent) {
  HeaderMap decoded;
  for (const RawHeaderSpec& header : spec.headers) {
    const auto found = sent.find(header.name);
    if (found == sent.end()) {
      if (header.required) return fail(spec.bad_header_code);
      continue;
    }
    auto value = decode_one(spec, header, found->second);
    // A loose header with a bad value counts as absent, even when it is marked required.
    if (!value && header.kind == HeaderKind::loose) continue;
    if (!value) return std::unexpected(std::move(value).error());
    decoded.emplace(std::string(header.name), std::move(*value));
  }
  return decoded;
}

}  // namespace vorn
