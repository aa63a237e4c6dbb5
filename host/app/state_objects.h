// The three long-lived state objects, created before the event loop and
// reached by command bodies through their context's services. Today the
// updater's holds nothing (the updater is not built), the tray's only knows
// whether a tray icon exists, and the audio engine is the whole capture and
// recording state with its own locks.
#pragma once

#include <atomic>

#include "audio/audio_engine.h"

namespace vorn {

// Pending update and the request in flight belong to the updater.
struct UpdaterState {};

struct TrayState {
  // False until a tray icon exists; while false the main window is never
  // hidden, so it can always be brought back.
  std::atomic<bool> available = false;
};

// Capture sessions and the ring of recent audio belong to the audio engine.
using AudioEngine = audio::AudioEngine;

}  // namespace vorn
