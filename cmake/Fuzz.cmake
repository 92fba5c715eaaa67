# Fuzz targets and the replay of their committed seed corpus.
#
# lanvo_fuzz_target(NAME SOURCES <files> LIBS <libs> CORPUS <dir>)
#   The sources define LLVMFuzzerTestOneInput. One call makes, depending on the build:
#   - LANVO_FUZZ (clang): the libFuzzer executable fuzz-NAME; `scripts/fuzz NAME SECONDS` runs
#     it with its corpus;
#   - LANVO_TESTS: fuzz-NAME-replay, our own small main that runs LLVMFuzzerTestOneInput over
#     every file of CORPUS, registered with CTest under that name (label unit), so the seeds
#     are a regression suite under gcc and the sanitizer builds alike.
#   Put the calls in fuzz/<area>/CMakeLists.txt.
#
# lanvo_fuzz_folder(<area>)
#   fuzz/ is part of the build only with LANVO_FUZZ. Call this once from
#   tests/<area>/CMakeLists.txt so that fuzz/<area> (and with it the replay tests) is also
#   built when only tests are.

if(LANVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "LANVO_FUZZ needs clang (scripts/build fuzz)")
  endif()
  # Coverage feedback from every library the targets link, not only from the targets.
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

set(LANVO_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/FuzzReplayMain.cpp)

function(lanvo_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_CORPUS)
    message(FATAL_ERROR "lanvo_fuzz_target(${name}): CORPUS missing")
  endif()
  if(LANVO_FUZZ)
    add_executable(fuzz-${name} ${F_SOURCES})
    target_compile_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz-${name} PRIVATE ${F_LIBS} Threads::Threads)
    # scripts/fuzz finds the seed folder of a target here.
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz-corpus/${name}.path "${F_CORPUS}")
  endif()
  if(LANVO_TESTS)
    add_executable(fuzz-${name}-replay ${F_SOURCES} ${LANVO_FUZZ_REPLAY_MAIN})
    target_link_libraries(fuzz-${name}-replay PRIVATE ${F_LIBS} Threads::Threads)
    add_test(NAME fuzz-${name}-replay COMMAND fuzz-${name}-replay ${F_CORPUS})
    set_tests_properties(fuzz-${name}-replay PROPERTIES LABELS unit)
  endif()
endfunction()

function(lanvo_fuzz_folder area)
  if(NOT LANVO_FUZZ AND LANVO_TESTS)
    add_subdirectory(${PROJECT_SOURCE_DIR}/fuzz/${area} ${PROJECT_BINARY_DIR}/fuzz/${area})
  endif()
endfunction()
