// The host with a page of its own, for the test that the page keeps running
// at full rate while its window is minimised or hidden. The page ticks a
// 20 ms timer, starts system loopback capture and counts the frames that
// arrive, and logs both counts every second ("page.rate ticks=<n>
// frames=<n> visibility=<state>"), which the test reads from the log. With
// VORN_TEST_HIDE_AFTER_MS set, the page has the host hide its window after
// that long, the way the host's own hide does it.
#include <cstdlib>
#include <string_view>

#include "app/run.h"
#include "app/services.h"
#include "bridge/asset_source.h"

namespace {

constexpr std::string_view kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>vorn</title>
<style>body { background: #1b1d21; color: #e8e8e8; font: 24px sans-serif; }</style></head>
<body><p id="counts">starting</p><script src="/rate.js"></script></body></html>
)";

// Its script, a file of its own: the page's policy allows no inline script.
constexpr std::string_view kScript = R"(
const token = new URLSearchParams(location.hash.slice(1)).get('t');
const call = (command, args) => fetch('/invoke/' + command, {
  method: 'POST',
  headers: { 'x-vorn-token': token, 'content-type': 'application/json' },
  body: JSON.stringify(args),
});
let ticks = 0;
let frames = 0;
setInterval(() => { ticks++; }, 20);
const socket = new WebSocket('ws://' + location.host + '/ws', ['vorn', 'vorn.token.' + token]);
socket.binaryType = 'arraybuffer';
socket.onmessage = (event) => {
  if (typeof event.data !== 'string') { frames++; return; }
  const message = JSON.parse(event.data);
  if (message.type !== 'hello') return;
  const channel = (id) => ({ socket: message.socket, id });
  call('audio_start', { source: 'system', deviceId: null, frames: channel(1), levels: channel(2),
                        errors: channel(3), speech: channel(4) });
};
setInterval(() => {
  document.getElementById('counts').textContent = ticks + ' ticks, ' + frames + ' frames';
  call('log_write', { level: 'info',
    message: 'page.rate ticks=' + ticks + ' frames=' + frames + ' visibility=' + document.visibilityState });
}, 1000);
call('main_show', {});
call('test_hide_after', {}).then((answer) => answer.json()).then((ms) => {
  if (ms !== null) setTimeout(() => call('test_hide_main', {}), ms);
});
)";

class RatePage final : public vorn::bridge::AssetSource {
 public:
  std::optional<vorn::bridge::Asset> find(std::string_view path) const override {
    if (path == "/" || path == "/index.html") return asset(kPage, "text/html; charset=utf-8");
    if (path == "/rate.js") return asset(kScript, "text/javascript; charset=utf-8");
    return std::nullopt;
  }

 private:
  static vorn::bridge::Asset asset(std::string_view text, std::string_view type) {
    return {{reinterpret_cast<const unsigned char*>(text.data()), text.size()}, type};
  }
};

vorn::Result<vorn::Payload> hide_after(const vorn::CommandContext&) {
  const char* ms = std::getenv("VORN_TEST_HIDE_AFTER_MS");
  return ms != nullptr ? vorn::Json(std::atoi(ms)) : vorn::Json(nullptr);
}

vorn::Result<vorn::Payload> hide_main(const vorn::CommandContext& c) {
  return vorn::Json(c.services().shell.hide_main());
}

}  // namespace

int main(int argc, char** argv) {
  const RatePage page;
  return vorn::run(argc, argv,
                   {.commands = {{"test_hide_after", {}, vorn::RunMode::direct, hide_after},
                                 {"test_hide_main", {}, vorn::RunMode::direct, hide_main}},
                    .assets = &page});
}
