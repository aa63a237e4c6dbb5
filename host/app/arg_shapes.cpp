/*
 * Builds the header and size rules for four commands that take a raw body, so their table rows
 * stay short. Each function returns a fresh RawSpec by value; its string views point at literals,
 * which outlive any copy. Limits are byte counts, and each shape names the error codes for a bad
 * header, a bad body and an oversized one.
 */
#include "app/arg_shapes.h"

namespace vorn {

namespace {

// The first factor is 64-bit, so the product and the limits built on it are too: 20 * kMiB is
// 20,971,520 bytes.
constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;

}  // namespace

RawSpec knowledge_import_shape() {
  return {
      .headers = {{"x-vorn-vault", HeaderKind::name, true},
                  {"x-vorn-folder", HeaderKind::name, true},
                  {"x-vorn-name", HeaderKind::name, true},
                  {"x-vorn-replace", HeaderKind::plain, false}},
      .max_body_bytes = 20 * kMiB,
      .bad_header_code = "lecture.bad_path",
      .bad_body_code = "lecture.bad_path",
      .too_large_code = "lecture.too_large",
  };
}

RawSpec media_stage_shape() {
  // The header limit counts text before decoding. A percent-encoded byte takes three characters,
  // so 12000 characters hold 4000 such bytes. The offset is plain text here; nothing in the shape
  // checks that it is a number.
  return {
      .headers = {{"x-vorn-id", HeaderKind::name, true},
                  {"x-vorn-name", HeaderKind::name, true},
                  {"x-vorn-offset", HeaderKind::plain, true}},
      .max_body_bytes = 16 * kMiB,
      .bad_header_code = "media.bad_chunk",
      .bad_body_code = "media.bad_chunk",
      .too_large_code = "media.too_large",
      .charset = bridge::HeaderCharset::printable_or_tab,
      .max_header_bytes = 12000,
  };
}

RawSpec ear_play_shape() {
  // Sixty seconds at the highest accepted rate, plus the rate itself; anything
  // longer is too long whatever its rate turns out to be.
  constexpr std::uint64_t kLongestBlock = 4 + 96000ull * 60 * 2;
  // The limit works out at 4 + 11,520,000 = 11,520,004 bytes. With loose, optional headers, an
  // unprintable volume is dropped rather than refused.
  return {
      .headers = {{"x-ear-device", HeaderKind::loose, false},
                  {"x-ear-volume", HeaderKind::loose, false},
                  {"x-ear-epoch", HeaderKind::loose, false}},
      .max_body_bytes = kLongestBlock,
      .bad_header_code = "ear.bad_audio",
      .bad_body_code = "ear.bad_audio",
      .too_large_code = "ear.too_long",
  };
}

RawSpec ear_cache_put_shape() {
  // The key is optional here, so a request without it passes the header rules and the body finds
  // no entry for it.
  return {
      .headers = {{"x-ear-key", HeaderKind::plain, false}},
      .max_body_bytes = 8 * kMiB,
      .bad_header_code = "ear.cache_key",
      .bad_body_code = "ear.cache_size",
      .too_large_code = "ear.cache_size",
  };
}

}  // namespace vorn
