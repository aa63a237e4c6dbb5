# libFuzzer build of what parses outside input: the vault path rules, the
# recording-duration reader and the request-argument decoding. Each target
# compiles the sources it needs directly, so none carries the glib-backed or
# network files.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VORN_FUZZ needs clang for libFuzzer (for example CXX=clang++-16)")
endif()
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "VORN_FUZZ needs clang 16 or newer: Result<T> is std::expected")
endif()

set(vorn_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)

# One libFuzzer target: its sources, a dictionary, committed seeds (only read;
# new inputs go to the build tree) and a bounded run registered with CTest.
function(vorn_add_fuzz name)
  cmake_parse_arguments(F "" "DICT;SEEDS;RUNS" "SOURCES" ${ARGN})
  add_executable(vorn_${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/host/core/error.cpp)
  target_include_directories(vorn_${name} PRIVATE ${PROJECT_SOURCE_DIR}/host)
  target_compile_options(vorn_${name} PRIVATE ${vorn_fuzz_flags})
  target_link_options(vorn_${name} PRIVATE ${vorn_fuzz_flags})
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
    target_compile_options(vorn_${name} PRIVATE
      -include ${PROJECT_SOURCE_DIR}/tools/clang_expected_compat.h)
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name}
    COMMAND vorn_${name} -runs=${F_RUNS} -seed=1 -dict=${F_DICT}
      -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/ ${work} ${F_SEEDS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 900)
endfunction()

set(store ${CMAKE_CURRENT_SOURCE_DIR}/store)
set(core ${CMAKE_CURRENT_SOURCE_DIR}/core)
set(app ${CMAKE_CURRENT_SOURCE_DIR}/app)
find_package(nlohmann_json 3 REQUIRED)

vorn_add_fuzz(vault_paths_fuzz
  SOURCES ${store}/vault_paths_fuzz.cpp ${store}/names.cpp ${store}/vault_paths.cpp
    ${store}/vault_dir.cpp ${store}/lecture_text.cpp ${store}/io_error.cpp ${core}/utf8.cpp
    ${core}/open_beneath.cpp ${core}/whole_file.cpp ${core}/fd_io.cpp ${core}/atomic_write.cpp
    ${core}/busy_retry.cpp ${core}/file_lock.cpp ${core}/process_id_posix.cpp
  DICT ${store}/vault_paths_fuzz.dict
  SEEDS ${store}/fuzz_corpus
  RUNS 200000)

# The recording-duration reader reads the head and tail of files in the vault.
vorn_add_fuzz(lecture_audio_fuzz
  SOURCES ${store}/lecture_audio_fuzz.cpp ${store}/lecture_audio_duration.cpp ${core}/fd_io.cpp
  DICT ${store}/lecture_audio_fuzz.dict
  SEEDS ${store}/fuzz_corpus_audio
  RUNS 200000)

# Every request body is parsed and checked against its command's arguments.
vorn_add_fuzz(arg_check_fuzz
  SOURCES ${app}/arg_check_fuzz.cpp ${app}/arg_check.cpp ${core}/json_text.cpp
  DICT ${app}/arg_check_fuzz.dict
  SEEDS ${app}/fuzz_corpus_args
  RUNS 200000)
target_link_libraries(vorn_arg_check_fuzz PRIVATE nlohmann_json::nlohmann_json)
