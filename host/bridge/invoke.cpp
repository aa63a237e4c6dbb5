/*
 * Wraps finished text or bytes in a response by moving them in; the JSON and binary forms fix the
 * status at 200.
 */
#include "bridge/invoke.h"

namespace vorn::bridge {

InvokeResponse json_response(std::string json_text) {
  return {200, "application/json", std::move(json_text)};
}

InvokeResponse bytes_response(std::string bytes) {
  return {200, "application/octet-stream", std::move(bytes)};
}

InvokeResponse text_response(unsigned status, std::string text) {
  return {status, "text/plain; charset=utf-8", std::move(text)};
}

}  // namespace vorn::bridge
