# Run after a test program is linked (see holdout_test_batches in holdout.cmake): lists its tests
# and writes one ctest entry per batch of them, each batch one process.
#
# A batch holds at most BATCH_SIZE tests, in the program's order: a suite of more is shared out
# evenly over batches of its own, named after the suite with "[n]"; suites small enough share a
# batch with the suites after them, named after them all ("A+B+C"), so that a process (its start
# and its leak check at exit, dearer than many a test) is not spent on a suite of one test.
# Variables: PROGRAM, PREFIX, BATCH_SIZE, COST_PER_TEST, OUTPUT (the ctest file written), TIMEOUT,
# ENVIRONMENT, WORKING_DIRECTORY.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}" TIMEOUT 60
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${PROGRAM} failed (${result}):\n${listing}")
endif()

# The listing names a suite on a line of its own ("Suite." or "Prefix/Suite.  # TypeParam = ..."),
# then each of its tests indented ("  Test" or "  Test/0  # GetParam() = ...").
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${suite}" key)
    list(APPEND suites "${suite}")
    set(tests_${key} "")
  elseif(line MATCHES "^  ([^ ]+)$" AND DEFINED suite)
    list(APPEND tests_${key} "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()

set(script "")
set(count 0)
# The batch being filled with whole suites: its name, filter and count of tests.
set(open_name "")
set(open_filter "")
set(open_size 0)
macro(write_batch name filter size)
  math(EXPR cost "${size} * ${COST_PER_TEST}")
  string(APPEND script "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==] --gtest_brief=1)\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] "
    "ENVIRONMENT [==[${ENVIRONMENT}]==] TIMEOUT ${TIMEOUT} COST ${cost})\n")
  math(EXPR count "${count} + 1")
endmacro()
macro(close_open_batch)
  if(open_size GREATER 0)
    write_batch("${open_name}" "${open_filter}" ${open_size})
  endif()
  set(open_name "")
  set(open_filter "")
  set(open_size 0)
endmacro()
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  list(LENGTH tests_${key} total)
  if(total EQUAL 0)
    continue()
  endif()
  math(EXPR parts "(${total} + ${BATCH_SIZE} - 1) / ${BATCH_SIZE}")
  if(parts EQUAL 1)
    string(JOIN ":" filter ${tests_${key}})
    math(EXPR together "${open_size} + ${total}")
    if(together GREATER BATCH_SIZE)
      close_open_batch()
    endif()
    if(open_size EQUAL 0)
      set(open_name "${PREFIX}${suite}")
      set(open_filter "${filter}")
    else()
      string(APPEND open_name "+${suite}")
      string(APPEND open_filter ":${filter}")
    endif()
    math(EXPR open_size "${open_size} + ${total}")
    continue()
  endif()
  close_open_batch()
  # The suite's tests shared out evenly over its batches.
  set(part 0)
  set(first 0)
  while(part LESS parts)
    math(EXPR size "(${total} - ${first}) / (${parts} - ${part})")
    math(EXPR last "${first} + ${size} - 1")
    set(filter "")
    foreach(i RANGE ${first} ${last})
      list(GET tests_${key} ${i} name)
      string(APPEND filter ":${name}")
    endforeach()
    string(SUBSTRING "${filter}" 1 -1 filter)
    math(EXPR part "${part} + 1")
    write_batch("${PREFIX}${suite}[${part}]" "${filter}" ${size})
    math(EXPR first "${last} + 1")
  endwhile()
endforeach()
close_open_batch()
file(WRITE "${OUTPUT}" "${script}")
