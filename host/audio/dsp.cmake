# vorn_audio_dsp: the portable signal path from device packets to 16 kHz
# frames (rate converter, high-pass, limiter), the ring of recent audio and
# the level meter. No platform headers.
find_package(nlohmann_json 3 REQUIRED)

add_library(vorn_audio_dsp STATIC
  level_meter.cpp
  pipeline.cpp
  resample.cpp
  resample_kernel.cpp
  ring.cpp
  sample_shaping.cpp
)
vorn_include_root(vorn_audio_dsp audio)
target_link_libraries(vorn_audio_dsp PUBLIC vorn_audio_error nlohmann_json::nlohmann_json)
# The converter's dot products run for every output sample of every capture
# and import; -O3 lets GCC vectorise them.
set_source_files_properties(resample.cpp resample_kernel.cpp PROPERTIES COMPILE_OPTIONS -O3)

vorn_add_tests(vorn_audio_dsp_tests
  SOURCES
    level_meter_test.cpp
    pipeline_test.cpp
    resample_test.cpp
    ring_test.cpp
  LIBS vorn_audio_dsp
)
