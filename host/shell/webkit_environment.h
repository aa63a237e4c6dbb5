// What WebKitGTK reads from the environment when it starts, set by the host
// before GTK or WebKit run.
#pragma once

namespace vorn::shell {

// WebKit's DMA-BUF renderer leaves the window blank on some GPU drivers, and
// the page only shows text, so the host asks for the shared-memory path
// unless the user set WEBKIT_DISABLE_DMABUF_RENDERER (to any value) already.
// Call it before any thread starts: the environment is not safe to change
// while other threads read it.
void default_webkit_environment();

}  // namespace vorn::shell
