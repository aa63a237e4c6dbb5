# libFuzzer build of the vault path rules. It compiles the sources it needs
# directly so that it carries none of the glib-backed files.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VORN_FUZZ needs clang for libFuzzer (for example CXX=clang++-16)")
endif()
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "VORN_FUZZ needs clang 16 or newer: Result<T> is std::expected")
endif()

add_executable(vorn_vault_paths_fuzz
  vault_paths_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/host/app/error.cpp
  ${PROJECT_SOURCE_DIR}/host/app/utf8.cpp
  ${VORN_STORE_PATH_RULES}
)
target_include_directories(vorn_vault_paths_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/host)
set(vorn_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
target_compile_options(vorn_vault_paths_fuzz PRIVATE ${vorn_fuzz_flags})
target_link_options(vorn_vault_paths_fuzz PRIVATE ${vorn_fuzz_flags})

if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  target_compile_options(vorn_vault_paths_fuzz PRIVATE
    -include ${PROJECT_SOURCE_DIR}/tools/clang_expected_compat.h)
endif()

# New inputs go to the build tree; the committed seeds are only read.
set(vorn_fuzz_work ${CMAKE_CURRENT_BINARY_DIR}/vault_paths_corpus)
file(MAKE_DIRECTORY ${vorn_fuzz_work})
add_test(NAME vault_paths_fuzz
  COMMAND vorn_vault_paths_fuzz -runs=200000 -seed=1
    -dict=${CMAKE_CURRENT_SOURCE_DIR}/vault_paths_fuzz.dict
    -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/
    ${vorn_fuzz_work} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_corpus)
set_tests_properties(vault_paths_fuzz PROPERTIES LABELS fuzz TIMEOUT 900)
