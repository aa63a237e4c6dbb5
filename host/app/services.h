// What command bodies reach beyond their arguments: the shell, the page's
// sockets for events, the lifecycle and the audio engine.
#pragma once

#include "app/lifecycle.h"
#include "app/state_objects.h"
#include "bridge/file_capabilities.h"
#include "bridge/socket_hub.h"
#include "bridge/ws_client.h"
#include "shell/shell.h"

namespace vorn {

struct Services {
  shell::Shell& shell;
  // The page's sockets: they carry channel messages and events.
  bridge::SocketHub& sockets;
  Lifecycle& lifecycle;
  AudioEngine& audio;
  // Local files the page may load, registered as commands list them.
  bridge::FileCapabilities& files;
  // Provider connections the page opens through the host.
  bridge::WsClientHub& websockets;
};

}  // namespace vorn
