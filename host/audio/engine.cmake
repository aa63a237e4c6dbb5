# vorn_audio: the engine the audio commands drive, its frame sink, and the
# PulseAudio capture backend (the only files that include <pulse/...>).
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)

add_library(vorn_audio STATIC
  audio_engine.cpp
  capture_source.cpp
  frame_sink.cpp
  silence_fill.cpp
  loopback_timeline.cpp
  capture_pulse.cpp
  pulse_capture_thread.cpp
  pulse_connection.cpp
  pulse_device.cpp
  pulse_record_stream.cpp
)
target_link_libraries(vorn_audio
  PUBLIC vorn_audio_error vorn_audio_dsp vorn_vad vorn_recorder
  PRIVATE PkgConfig::PULSE)

vorn_add_tests(vorn_audio_engine_tests
  SOURCES
    capture_end_test.cpp
    capture_source_test.cpp
    copy_finite_test.cpp
    silence_fill_test.cpp
    loopback_timeline_test.cpp
    frame_sink_test.cpp
  LIBS vorn_audio vorn_testing
)

if(VORN_BUILD_TESTS)
  add_library(vorn_audio_testing STATIC testing/audio_tools.cpp)
  vorn_include_root(vorn_audio_testing audio)
  target_link_libraries(vorn_audio_testing PUBLIC vorn_core vorn_testing)
endif()

# Against a real audio server: run under tools/with_pulse.sh.
vorn_add_tests(vorn_audio_pulse_tests
  SOURCES pulse_capture_test.cpp
  LIBS vorn_audio vorn_audio_testing
  LABEL audio
  TIMEOUT 60
)

# The real host executable over its bridge, killed mid-recording too.
vorn_add_tests(vorn_audio_host_tests
  SOURCES audio_host_test.cpp
  LIBS vorn_audio_testing vorn_bridge_testing vorn_store
  LABEL audio
  TIMEOUT 90
)
if(TARGET vorn_audio_host_tests)
  add_dependencies(vorn_audio_host_tests vorn)
  target_compile_definitions(vorn_audio_host_tests PRIVATE
    VORN_HOST_EXECUTABLE="$<TARGET_FILE:vorn>")
endif()
