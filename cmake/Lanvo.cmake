# Shared build rules: warnings, sanitizers and the helpers every folder uses.

add_compile_options(-Wall -Wextra)
if(LANVO_SANITIZE)
  add_compile_options(-fsanitize=${LANVO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${LANVO_SANITIZE})
endif()

find_package(Threads REQUIRED)

# lanvo_library(NAME DIR [DIR...] DEPS ...): a static library of every .cpp below the
# given folders. Globbing keeps each folder's owner free to add files without touching
# a shared list.
function(lanvo_library name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS" ${ARGN})
  set(srcs)
  foreach(d ${L_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  # A library with no sources yet still links, so dependants can be written first.
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
endfunction()

# Test programs by label: lanvo_test_programs(LABELS TARGETS...) notes the programs (and the
# tools they run) of tests with those labels (the helpers here and in Lab.cmake call it), and lanvo_test_program_targets() (called once,
# after every test is added) makes one target test-programs-LABEL per label that builds just
# them: a stage that runs only the threaded tests builds only what they run.
function(lanvo_test_programs labels)
  foreach(label ${labels})
    set_property(GLOBAL APPEND PROPERTY LANVO_TEST_PROGRAMS_${label} ${ARGN})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY LANVO_TEST_LABELS ${labels})
endfunction()

# The targets named in a test's command by $<TARGET_FILE:...>.
function(lanvo_command_targets out)
  set(found)
  foreach(arg ${ARGN})
    string(REGEX MATCHALL "\\$<TARGET_FILE:[^>]+>" refs "${arg}")
    foreach(ref ${refs})
      string(REGEX REPLACE "^\\$<TARGET_FILE:([^>]+)>$" "\\1" target "${ref}")
      list(APPEND found ${target})
    endforeach()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(lanvo_test_program_targets)
  get_property(labels GLOBAL PROPERTY LANVO_TEST_LABELS)
  list(APPEND labels threaded)  # scripts/test-all builds it, threaded tests or not
  list(REMOVE_DUPLICATES labels)
  foreach(label ${labels})
    get_property(programs GLOBAL PROPERTY LANVO_TEST_PROGRAMS_${label})
    add_custom_target(test-programs-${label})
    if(programs)
      list(REMOVE_DUPLICATES programs)
      add_dependencies(test-programs-${label} ${programs})
    endif()
  endforeach()
endfunction()

# The headers nearly every test program parses (GoogleTest, the standard library's common
# parts, the JSON reader of zebsim's log), precompiled once per build and reused by every
# test program: parsing them is most of a small test file's compile time. A program whose
# flags differ in a way that matters gets no use of it and parses the headers itself, as
# without it. The GUI tests use their own (tests/gui: the toolkit's headers as well).
set(LANVO_TEST_PCH_HEADERS <gtest/gtest.h> <algorithm> <atomic> <chrono> <cstdint> <cstdlib>
    <cstring> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <sstream>
    <string> <thread> <vector> <nlohmann/json.hpp>)
include(GoogleTest)
find_package(GTest REQUIRED)
if(LANVO_TESTS)
  add_library(lanvo-test-pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(lanvo-test-pch PRIVATE GTest::gtest Threads::Threads)
  target_precompile_headers(lanvo-test-pch PRIVATE ${LANVO_TEST_PCH_HEADERS})
endif()

# lanvo_test_pch(TARGET [PCH_TARGET]): the test program compiles with the precompiled headers
# of PCH_TARGET (lanvo-test-pch by default).
function(lanvo_test_pch target)
  set(from lanvo-test-pch)
  if(ARGC GREATER 1 AND ARGV1)  # ARGV1 past ARGC would be the caller's
    set(from ${ARGV1})
  endif()
  if(TARGET ${from})
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()

# lanvo_gtest(NAME SOURCES... LIBS ... [LABELS ...] [PCH target]): one GoogleTest executable whose
# tests are registered with CTest one by one.
function(lanvo_gtest name)
  cmake_parse_arguments(T "" "PCH" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  lanvo_test_pch(${name} ${T_PCH})
  set(labels unit)
  if(T_LABELS)
    set(labels ${T_LABELS})
  endif()
  lanvo_test_programs("${labels}" ${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}"
                       WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  # gtest_discover_tests keeps only the first of several labels; set them all once the
  # discovered names are known (ctest reads this file after the discovered tests).
  list(LENGTH labels label_count)
  if(label_count GREATER 1)
    set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${label_file}
         "if(DEFINED ${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
  endif()
endfunction()

# Each subfolder of a folder that has a CMakeLists.txt is added; owners add theirs freely.
function(lanvo_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(c ${children})
    if(IS_DIRECTORY ${c} AND EXISTS ${c}/CMakeLists.txt)
      add_subdirectory(${c})
    endif()
  endforeach()
endfunction()

# Fuzz targets and their corpus replay tests; optional until the first target exists.
include(${CMAKE_CURRENT_LIST_DIR}/Fuzz.cmake OPTIONAL)
# Lab tests (network namespaces with simulated devices); optional until the lab exists.
include(${CMAKE_CURRENT_LIST_DIR}/Lab.cmake OPTIONAL)
# Files finished at install time, when the prefix is known.
include(${CMAKE_CURRENT_LIST_DIR}/InstallConfigured.cmake)
