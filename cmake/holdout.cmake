# Helpers that keep every area's CMakeLists down to one line per library.

# holdout_area(<target> <folder> [DEPS ...]): one static library from every .cpp of a folder
# (sub-folders included), linked to the areas it builds on.
function(holdout_area target folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.c)
  if(NOT sources)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  else()
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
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
# another source of the same suite.
set(HOLDOUT_TEST_BATCH 8 CACHE STRING "Test sources compiled together as one translation unit (1: each alone)")
#
# In the checked build the suites' own code is not instrumented either: the sanitizers check the
# code under test, which keeps its instrumentation, while instrumenting the test bodies (thousands
# of assertions, each a web of temporaries) made their compile two and a half times as long.
function(holdout_test_code target)
  cmake_parse_arguments(ARG "ENGINE;BATCH" "" "" ${ARGN})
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
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${HOLDOUT_TEST_BATCH})
    # GCC warns of a fixture kept in an anonymous namespace once its source is included into the
    # batch's file: the warning guards headers shared by several translation units, not this.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  get_property(owner GLOBAL PROPERTY HOLDOUT_TEST_PCH_OWNER)
  if(ARG_ENGINE AND owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE
      <gtest/gtest.h> <algorithm> <cmath> <cstdint> <cstdlib> <cstring> <filesystem> <fstream> <functional>
      <map> <set> <string> <utility> <vector>)
    if(ARG_ENGINE)
      set_property(GLOBAL PROPERTY HOLDOUT_TEST_PCH_OWNER ${target})
    endif()
  endif()
  if(CCACHE_PROGRAM)
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
  endif()
endfunction()

# holdout_test(<area> DEPS ...): one GoogleTest executable per area, from tests/<area>/*.cpp.
function(holdout_test area)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${area} ${sources})
  if("engine_all" IN_LIST ARG_DEPS)
    holdout_test_code(test_${area} ENGINE BATCH)
  else()
    holdout_test_code(test_${area} BATCH)
  endif()
  target_link_libraries(test_${area} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(test_${area} PRIVATE
    HOLDOUT_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}"
    HOLDOUT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${area} COMMAND test_${area} --gtest_brief=1)
  set_tests_properties(${area} PROPERTIES
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;ALSOFT_DRIVERS=null;HOLDOUT_BINARY_DIR=${CMAKE_BINARY_DIR}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
