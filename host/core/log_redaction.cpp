#include "core/log_redaction.h"

#include <re2/re2.h>

#include <cstddef>

namespace vorn {

namespace {

// Latin-1 keeps matching byte-wise, so a message holding invalid UTF-8 cannot
// end a credential's match early; every pattern is ASCII anyway.
RE2::Options byte_options(bool case_sensitive) {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_case_sensitive(case_sensitive);
  options.set_log_errors(false);
  return options;
}

const RE2& authorization_scheme() {
  static const RE2 re(R"(\b(Bearer|Basic)\s+[A-Za-z0-9._~+/=-]{8,})", byte_options(false));
  return re;
}

// Besides a word boundary, an underscore may precede the key word so that
// compound names ("access_token", "AWS_SECRET_ACCESS_KEY") are masked too.
const RE2& key_value_pair() {
  static const RE2 re(
      R"(((?:\b|_)(?:api[_-]?key|access[_-]?key|secret|token|password|passwd|authorization|)"
      R"(x-api-key)["']?\s*[:=]\s*["']?)([^\s"',&;]+))",
      byte_options(false));
  return re;
}

const RE2& provider_key() {
  static const RE2 re(
      R"(\b(?:sk-[A-Za-z0-9_-]{16,}|AIza[A-Za-z0-9_-]{20,}|gsk_[A-Za-z0-9]{16,}|)"
      R"(xai-[A-Za-z0-9]{16,}|gh[pousr]_[A-Za-z0-9]{20,}|(?:AKIA|ASIA)[A-Z0-9]{16}))",
      byte_options(true));
  return re;
}

const RE2& long_token() {
  static const RE2 re(R"([A-Za-z0-9_-]{32,})", byte_options(true));
  return re;
}

bool is_scheme_word(std::string_view value) {
  if (value.size() > 6) return false;
  std::string lower(value);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == "bearer" || lower == "basic";
}

// The value after a key word is masked, except a bare scheme word: the
// credential after it was already masked by the scheme pass.
std::string mask_key_values(const std::string& text) {
  const RE2& re = key_value_pair();
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  re2::StringPiece groups[3];
  while (pos < text.size() &&
         re.Match(text, pos, text.size(), RE2::UNANCHORED, groups, std::size(groups))) {
    const auto start = static_cast<std::size_t>(groups[0].data() - text.data());
    out.append(text, pos, start - pos);
    if (is_scheme_word({groups[2].data(), groups[2].size()})) {
      out.append(groups[0].data(), groups[0].size());
    } else {
      out.append(groups[1].data(), groups[1].size());
      out += kRedactionMask;
    }
    pos = start + groups[0].size();
  }
  if (pos < text.size()) out.append(text, pos);
  return out;
}

}  // namespace

std::string redact(std::string_view text) {
  std::string out(text);
  RE2::GlobalReplace(&out, authorization_scheme(), R"(\1 ***)");
  out = mask_key_values(out);
  const re2::StringPiece mask(kRedactionMask.data(), kRedactionMask.size());
  RE2::GlobalReplace(&out, provider_key(), mask);
  RE2::GlobalReplace(&out, long_token(), mask);
  return out;
}

}  // namespace vorn
