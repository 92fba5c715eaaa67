# Lab tests: commands that run inside a private network lab (scripts/lab) with simulated
# devices (zebsim). Every such test gets the CTest label "lab"; it is skipped (exit 77) where
# network namespaces cannot be made.
#
# lanvo_lab_test(NAME name COMMAND cmd [args...]
#                [DEVICES n | FLEET file] [LOSS pct] [DHCP] [NO_SIM] [OWN_LINKS] [SETUP name]
#                [LINK_RATE rate] [SIM_ARGS zebsim options...] [LABELS more labels...] [TIMEOUT seconds])
#   One CTest test that runs the command in the lab's client namespace. The command sees the
#   LANVO_LAB_* variables documented in scripts/lab (LANVO_LAB_SIM_LOG and friends).
#   Example:
#     lanvo_lab_test(NAME scan-smoke COMMAND $<TARGET_FILE:lanvo-cli> scan DEVICES 20 LOSS 5)
#
# lanvo_lab_gtest(name SOURCES ... LIBS ... [the lab options above])
#   Builds a GoogleTest executable and registers it as one CTest test that runs the whole
#   executable in one lab (one lab per executable keeps the namespace set-up cost low).

function(_lanvo_lab_options out)
  cmake_parse_arguments(L "DHCP;NO_SIM;OWN_LINKS" "DEVICES;FLEET;LOSS;SETUP;LINK_RATE" "SIM_ARGS" ${ARGN})
  set(opts)
  if(L_FLEET)
    list(APPEND opts --fleet ${L_FLEET})
  elseif(L_DEVICES)
    list(APPEND opts --devices ${L_DEVICES})
  endif()
  if(L_LOSS)
    list(APPEND opts --loss ${L_LOSS})
  endif()
  if(L_DHCP)
    list(APPEND opts --dhcp)
  endif()
  if(L_OWN_LINKS)
    list(APPEND opts --own-links)
  endif()
  if(L_SETUP)
    list(APPEND opts --setup ${L_SETUP})
  endif()
  if(L_LINK_RATE)
    list(APPEND opts --link-rate ${L_LINK_RATE})
  endif()
  if(L_NO_SIM)
    list(APPEND opts --no-sim)
  elseif(TARGET zebsim)
    list(APPEND opts --zebsim $<TARGET_FILE:zebsim>)
  endif()
  if(L_SIM_ARGS)
    list(JOIN L_SIM_ARGS " " sim)
    list(APPEND opts --zebsim-args "${sim}")
  endif()
  set(${out} ${opts} PARENT_SCOPE)
endfunction()

# _lanvo_lab_add(name labels timeout sim programs...): the test's properties, and the programs
# it runs (zebsim with them when `sim`) noted under its labels.
function(_lanvo_lab_add name labels timeout sim)
  set(all lab)
  if(labels)
    list(APPEND all ${labels})
  endif()
  set(programs ${ARGN})
  if(sim AND TARGET zebsim)
    list(APPEND programs zebsim)
  endif()
  if(programs)
    lanvo_test_programs("${all}" ${programs})
  endif()
  if(NOT timeout)
    set(timeout 300)
  endif()
  # COST: a lab test takes seconds to minutes (a unit test milliseconds), and its time-out says
  # roughly how long: with no timings from an earlier run (a fresh clone), CTest starts the
  # long ones first instead of leaving one of them for the end.
  set_tests_properties(${name} PROPERTIES LABELS "${all}" SKIP_RETURN_CODE 77 TIMEOUT ${timeout}
                       COST ${timeout})
endfunction()

function(lanvo_lab_test)
  cmake_parse_arguments(T "DHCP;NO_SIM;OWN_LINKS" "NAME;DEVICES;FLEET;LOSS;SETUP;LINK_RATE;TIMEOUT" "COMMAND;SIM_ARGS;LABELS" ${ARGN})
  if(NOT T_NAME OR NOT T_COMMAND)
    message(FATAL_ERROR "lanvo_lab_test: NAME and COMMAND are required")
  endif()
  set(name ${T_NAME})
  set(flags)
  if(T_DHCP)
    list(APPEND flags DHCP)
  endif()
  if(T_NO_SIM)
    list(APPEND flags NO_SIM)
  endif()
  if(T_OWN_LINKS)
    list(APPEND flags OWN_LINKS)
  endif()
  _lanvo_lab_options(opts ${flags} DEVICES "${T_DEVICES}" FLEET "${T_FLEET}" LOSS "${T_LOSS}"
                     SETUP "${T_SETUP}" LINK_RATE "${T_LINK_RATE}" SIM_ARGS ${T_SIM_ARGS})
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/lab ${opts} -- ${T_COMMAND}
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set(sim ON)
  if(T_NO_SIM)
    set(sim OFF)
  endif()
  lanvo_command_targets(programs ${T_COMMAND})
  _lanvo_lab_add(${name} "${T_LABELS}" "${T_TIMEOUT}" ${sim} ${programs})
endfunction()

function(lanvo_lab_gtest name)
  cmake_parse_arguments(T "DHCP;NO_SIM;OWN_LINKS" "DEVICES;FLEET;LOSS;SETUP;LINK_RATE;TIMEOUT" "SOURCES;LIBS;SIM_ARGS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  lanvo_test_pch(${name})
  set(flags)
  if(T_DHCP)
    list(APPEND flags DHCP)
  endif()
  if(T_NO_SIM)
    list(APPEND flags NO_SIM)
  endif()
  if(T_OWN_LINKS)
    list(APPEND flags OWN_LINKS)
  endif()
  _lanvo_lab_options(opts ${flags} DEVICES "${T_DEVICES}" FLEET "${T_FLEET}" LOSS "${T_LOSS}"
                     SETUP "${T_SETUP}" LINK_RATE "${T_LINK_RATE}" SIM_ARGS ${T_SIM_ARGS})
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/lab ${opts} -- $<TARGET_FILE:${name}>
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set(sim ON)
  if(T_NO_SIM)
    set(sim OFF)
  endif()
  _lanvo_lab_add(${name} "${T_LABELS}" "${T_TIMEOUT}" ${sim} ${name})
endfunction()
