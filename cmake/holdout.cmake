# Helpers that keep every area's CMakeLists down to one line per library.

# holdout_pch_cache(<target>): a target that makes or uses a precompiled header goes through the
# compiler cache only with the sloppiness such headers need (ccache refuses them otherwise).
function(holdout_pch_cache target)
  if(CCACHE_PROGRAM)
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
  endif()
endfunction()

# holdout_area(<target> <folder> [DEPS ...] [UNITY]): one static library from every .cpp of a
# folder (sub-folders included), linked to the areas it builds on.
#
# UNITY: the sources are compiled HOLDOUT_UNITY_BATCH at a time, as one translation unit: each
# source parses the same standard and engine headers and emits the same inline and template code
# (instrumented by the sanitizers in the checked build), which a batch does once: a third less
# compile time. A source whose file-local names (anonymous namespace, static) clash with those of
# another source of its area is listed in HOLDOUT_UNITY_ALONE (engine/CMakeLists.txt, checked by
# scripts/unity-clashes) and compiled alone. That check holds for the whole area, so the batch size
# is free: sixteen to a unit cost about 7% less than eight.
set(HOLDOUT_UNITY_BATCH 16 CACHE STRING "Sources of an engine area compiled together as one translation unit (1: each alone)")
function(holdout_area target folder)
  cmake_parse_arguments(ARG "UNITY" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.c)
  if(NOT sources)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  else()
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    if(ARG_UNITY AND HOLDOUT_UNITY_BATCH GREATER 1)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${HOLDOUT_UNITY_BATCH})
      foreach(source IN LISTS HOLDOUT_UNITY_ALONE)
        set_property(SOURCE ${CMAKE_SOURCE_DIR}/${source} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
      endforeach()
    endif()
  endif()
endfunction()

# holdout_test_code(<target> [ENGINE] [BATCH]): the suites' own code is compiled without optimisation.
# Each test body runs once, so optimising thousands of them costs far more build time than it
# saves; the code under test keeps the build's own flags.
#
# The suites' sources also share a precompiled header of GoogleTest and the standard headers most
# of them include: parsing those is about a third of a test source's compile time. GCC takes a
# precompiled header only where the command line defines the same macros, so the area suites on
# the whole runner (ENGINE: its libraries define _REENTRANT) reuse one made by the first of them,
# and the others (the game's suite has no source paths defined) make their own. ccache caches such
# compiles only when told to trust the precompiled header's macros and time stamps.
#
# BATCH: the sources are compiled a batch at a time (one translation unit of HOLDOUT_TEST_BATCH
# sources): every test source instantiates and emits the same GoogleTest and standard templates and
# the same inline helpers of the test headers, more than half of its code, which a batch emits once.
# So names a source keeps to itself (anonymous namespace, static) must not clash with those of
# another source of the same suite. BATCH_SIZE <n>: a suite whose sources never clash (each keeps
# its names in a namespace of its own) takes larger batches.
set(HOLDOUT_TEST_BATCH 8 CACHE STRING "Test sources compiled together as one translation unit (1: each alone)")
#
# In the checked build the suites' own code is not instrumented either: the sanitizers check the
# code under test, which keeps its instrumentation, while instrumenting the test bodies (thousands
# of assertions, each a web of temporaries) made their compile two and a half times as long.
#
# PCH_FROM <target>: the precompiled header of that target (compiled with the same flags and macros).
function(holdout_test_code target)
  cmake_parse_arguments(ARG "ENGINE;BATCH" "BATCH_SIZE;PCH_FROM" "" ${ARGN})
  if(NOT ARG_BATCH_SIZE)
    set(ARG_BATCH_SIZE ${HOLDOUT_TEST_BATCH})
  endif()
  target_compile_options(${target} PRIVATE -O0)
  if(HOLDOUT_CHECKED)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
  endif()
  get_target_property(sources ${target} SOURCES)
  list(LENGTH sources count)
  if(count LESS 4)
    return()
  endif()
  if(ARG_BATCH AND HOLDOUT_TEST_BATCH GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ARG_BATCH_SIZE})
    # GCC warns of a fixture kept in an anonymous namespace once its source is included into the
    # batch's file: the warning guards headers shared by several translation units, not this.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  get_property(owner GLOBAL PROPERTY HOLDOUT_TEST_PCH_OWNER)
  if(ARG_PCH_FROM)
    target_precompile_headers(${target} REUSE_FROM ${ARG_PCH_FROM})
  elseif(ARG_ENGINE AND owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE
      <gtest/gtest.h> <algorithm> <cmath> <cstdint> <cstdlib> <cstring> <filesystem> <fstream> <functional>
      <map> <set> <string> <utility> <vector>)
    if(ARG_ENGINE)
      set_property(GLOBAL PROPERTY HOLDOUT_TEST_PCH_OWNER ${target})
    endif()
  endif()
  holdout_pch_cache(${target})
endfunction()

# holdout_test(<area> DEPS ... [BATCH_SIZE <n>]): one GoogleTest executable per area, from
# tests/<area>/*.cpp. BATCH_SIZE as for holdout_test_code: for a suite whose sources each keep
# their names in a namespace of their own.
function(holdout_test area)
  cmake_parse_arguments(ARG "" "BATCH_SIZE" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${area} ${sources})
  set(size)
  if(ARG_BATCH_SIZE)
    set(size BATCH_SIZE ${ARG_BATCH_SIZE})
  endif()
  if("engine_all" IN_LIST ARG_DEPS)
    holdout_test_code(test_${area} ENGINE BATCH ${size})
  else()
    holdout_test_code(test_${area} BATCH ${size})
  endif()
  target_link_libraries(test_${area} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(test_${area} PRIVATE
    HOLDOUT_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}"
    HOLDOUT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${area} COMMAND test_${area} --gtest_brief=1)
  # Each area's suite is one process of many tests: started before the game's batches (see
  # holdout_test_batches) so that none of them is left running alone at the end.
  set_tests_properties(${area} PROPERTIES COST 30
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;ALSOFT_DRIVERS=null;HOLDOUT_BINARY_DIR=${CMAKE_BINARY_DIR}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# holdout_test_batches(<target> PREFIX <p> [TIMEOUT <s>] [ENVIRONMENT <list>] [BATCH_SIZE <n>]
# [COST_PER_TEST <c>]): the program's tests as ctest entries of up to BATCH_SIZE (at most
# HOLDOUT_GAME_TEST_BATCH) tests each, found when the program is linked: a large suite's own, or
# small suites together (cmake/test_batches.cmake). Each batch is one process: starting a test
# process of the whole game (the GL driver and its compiler loaded, the device made, the leak check
# at exit) costs more CPU than many a test itself. So no test may lean on another: each starts the
# game anew through its own harness. Failing tests are named in the batch's output.
set(HOLDOUT_GAME_TEST_BATCH 8 CACHE STRING "Tests of one suite run in one process (1: each test in its own)")
#
# On a fresh build ctest knows no test's time and starts the entries of the largest COST first, so
# that the long ones do not leave a core idle at the end: a batch's COST is its count of tests
# times COST_PER_TEST (default 1).
function(holdout_test_batches target)
  cmake_parse_arguments(ARG "" "PREFIX;TIMEOUT;BATCH_SIZE;COST_PER_TEST" "ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  if(NOT ARG_BATCH_SIZE)
    set(ARG_BATCH_SIZE ${HOLDOUT_GAME_TEST_BATCH})
  elseif(ARG_BATCH_SIZE GREATER HOLDOUT_GAME_TEST_BATCH)
    set(ARG_BATCH_SIZE ${HOLDOUT_GAME_TEST_BATCH})
  endif()
  if(NOT ARG_COST_PER_TEST)
    set(ARG_COST_PER_TEST 1)
  endif()
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
      ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${target}> -D PREFIX=${ARG_PREFIX}
      -D BATCH_SIZE=${ARG_BATCH_SIZE} -D COST_PER_TEST=${ARG_COST_PER_TEST} -D OUTPUT=${ctest_file} -D TIMEOUT=${ARG_TIMEOUT}
      "-D ENVIRONMENT=${ARG_ENVIRONMENT}" -D WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}
      -P ${CMAKE_SOURCE_DIR}/cmake/test_batches.cmake
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nelse()\n  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
