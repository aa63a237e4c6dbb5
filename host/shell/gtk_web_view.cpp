#include "shell/gtk_web_view.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace vorn::shell {

namespace {

// The session, its provider sockets and the lecture writer live in the page,
// so it must keep running at full rate while its window is hidden,
// minimised or covered. WebKit slows the timers of a hidden page to one a
// second and suspends it; these features are what it uses to do so.
constexpr std::array<std::string_view, 4> kBackgroundThrottling = {
    "HiddenPageDOMTimerThrottling",
    "HiddenPageCSSAnimationSuspension",
    "PageVisibilityBasedProcessSuppression",
    "DOMTimersThrottling",
};

void keep_running_when_hidden(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view name = webkit_feature_get_identifier(feature);
    if (std::ranges::find(kBackgroundThrottling, name) != kBackgroundThrottling.end()) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

// The page asks for nothing the host does not do itself (it captures audio
// through the host, not getUserMedia), so every permission is refused.
gboolean deny_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

}  // namespace

void paint_background(GtkWidget* view, Rgb color) {
  const GdkRGBA rgba{color.red / 255.0, color.green / 255.0, color.blue / 255.0, 1.0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &rgba);
}

// The hardware acceleration policy stays WebKit's own. With the DMA-BUF
// renderer off (webkit_environment.h), an explicit "never" measured no
// cheaper for the streaming caption view, and it would keep GPU compositing
// from a user who turns that renderer back on (bench/README.md).
GtkWidget* new_page_view(const std::string& url, Rgb background) {
  GtkWidget* view = webkit_web_view_new();
  keep_running_when_hidden(WEBKIT_WEB_VIEW(view));
  paint_background(view, background);
  g_signal_connect(view, "permission-request", G_CALLBACK(deny_permission), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  gtk_widget_show(view);
  return view;
}

}  // namespace vorn::shell
