#include "core/json_text.h"

#include <nlohmann/json.hpp>

#include <string>

namespace vorn {

namespace {

template <typename Document>
std::optional<Document> parse_bounded(std::string_view text) {
  // The parser takes a NUL byte for the end of its input and would accept
  // what follows unseen; valid JSON never holds a raw NUL anywhere.
  if (text.find('\0') != std::string_view::npos || !json_depth_within(text)) return std::nullopt;
  Document document = Document::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return std::nullopt;
  return document;
}

// Notes only whether the first value is an object. The streaming parse builds
// no document.
class TopLevelObject final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool is_object() const { return is_object_; }

  bool null() override { return seen(false); }
  bool boolean(bool /*value*/) override { return seen(false); }
  bool number_integer(number_integer_t /*value*/) override { return seen(false); }
  bool number_unsigned(number_unsigned_t /*value*/) override { return seen(false); }
  bool number_float(number_float_t /*value*/, const string_t& /*text*/) override {
    return seen(false);
  }
  bool string(string_t& /*value*/) override { return seen(false); }
  bool binary(binary_t& /*value*/) override { return seen(false); }
  bool start_object(std::size_t /*size*/) override { return seen(true); }
  bool key(string_t& /*value*/) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t /*size*/) override { return seen(false); }
  bool end_array() override { return true; }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& /*error*/) override {
    return false;
  }

 private:
  // Anything but an object at the top is refused at once.
  bool seen(bool opens_object) {
    if (!started_) {
      started_ = true;
      is_object_ = opens_object;
    }
    return is_object_;
  }

  bool started_ = false;
  bool is_object_ = false;
};

}  // namespace

bool json_depth_within(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

std::optional<nlohmann::json> parse_json(std::string_view text) {
  return parse_bounded<nlohmann::json>(text);
}

std::optional<nlohmann::ordered_json> parse_ordered_json(std::string_view text) {
  return parse_bounded<nlohmann::ordered_json>(text);
}

bool is_json_object_text(std::string_view text) noexcept {
  if (text.find('\0') != std::string_view::npos || !json_depth_within(text)) return false;
  try {
    TopLevelObject handler;
    const bool valid = nlohmann::json::sax_parse(text, &handler);
    return valid && handler.is_object();
  } catch (...) {
    // The parser reports through the handler; anything thrown still means
    // the text cannot be taken.
    return false;
  }
}

}  // namespace vorn
