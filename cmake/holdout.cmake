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

# holdout_test_code(<target>): the suites' own code is compiled without optimisation. Each test
# body runs once, so optimising thousands of them costs far more build time than it saves; the
# code under test keeps the build's own flags.
function(holdout_test_code target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# holdout_test(<area> DEPS ...): one GoogleTest executable per area, from tests/<area>/*.cpp.
function(holdout_test area)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${area} ${sources})
  holdout_test_code(test_${area})
  target_link_libraries(test_${area} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(test_${area} PRIVATE
    HOLDOUT_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}"
    HOLDOUT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${area} COMMAND test_${area} --gtest_brief=1)
  set_tests_properties(${area} PROPERTIES
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;ALSOFT_DRIVERS=null;HOLDOUT_BINARY_DIR=${CMAKE_BINARY_DIR}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
