// Headers that every page response carries: what the page may load and
// connect to, and that nothing may frame it.
#pragma once

#include <string_view>

namespace vorn::bridge {

// Providers are user-configurable, so the page may connect to any web or
// WebSocket address; everything else stays with the application itself.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; media-src 'self' blob:; font-src 'self' data:; "
    "worker-src 'self' blob:; connect-src 'self' http: https: ws: wss:; "
    "object-src 'none'; frame-src 'none'; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'none'";

}  // namespace vorn::bridge
