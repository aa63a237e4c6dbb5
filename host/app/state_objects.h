// The long-lived state object that command bodies reach through their
// context's services: the audio engine, which holds all capture and
// recording state behind its own locks. The tray and the windows live in the
// shell, behind its event-loop thread.
#pragma once

#include "audio/audio_engine.h"

namespace vorn {

using AudioEngine = audio::AudioEngine;

}  // namespace vorn
