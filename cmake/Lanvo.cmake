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

# lanvo_gtest(NAME SOURCES... LIBS ... [LABELS ...]): one GoogleTest executable whose
# tests are registered with CTest one by one.
include(GoogleTest)
find_package(GTest REQUIRED)
function(lanvo_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set(labels unit)
  if(T_LABELS)
    set(labels ${T_LABELS})
  endif()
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
