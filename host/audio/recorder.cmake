# vorn_recorder: lecture recordings as WAV or as Opus in Ogg, written on a
# thread of their own behind a bounded queue. libopus and libogg are used
# only by the two wrapper files.
pkg_check_modules(OPUS REQUIRED IMPORTED_TARGET opus)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)

add_library(vorn_recorder STATIC
  ogg_opus_sink.cpp
  ogg_stream.cpp
  opus_encoder.cpp
  recorder.cpp
  recording_file.cpp
  recording_tap.cpp
  wav_sink.cpp
)
vorn_include_root(vorn_recorder audio)
target_link_libraries(vorn_recorder PUBLIC vorn_core PRIVATE PkgConfig::OPUS PkgConfig::OGG)

# Real files in temporary folders, FFmpeg as the outside decoder, and a child
# recorder that the crash-safety test kills (it exists only for that test);
# the store's reader checks that a killed recording still lists as a part.
if(VORN_BUILD_TESTS)
  add_executable(vorn_recorder_child recorder_child.cpp)
  target_link_libraries(vorn_recorder_child PRIVATE vorn_recorder vorn_audio_testing)
endif()

vorn_add_tests(vorn_recorder_tests
  SOURCES
    ogg_opus_sink_test.cpp
    recorder_crash_test.cpp
    recorder_queue_test.cpp
    recording_tap_loss_test.cpp
    recording_tap_test.cpp
    wav_sink_test.cpp
  LIBS vorn_recorder vorn_audio_testing vorn_testing vorn_store
)
if(TARGET vorn_recorder_tests)
  add_dependencies(vorn_recorder_tests vorn_recorder_child)
  target_compile_definitions(vorn_recorder_tests PRIVATE
    VORN_RECORDER_CHILD="$<TARGET_FILE:vorn_recorder_child>")
endif()
