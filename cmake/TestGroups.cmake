# Registers a test executable's tests with CTest in groups, one process per
# group: a test suite, or of a parameterised suite the tests of one parameter.
# The sanitizer builds use it: there a process start costs a quarter of a
# second of processor time, more than most tests take.
#
# Run by the build after the executable is linked:
#   cmake -D TEST_EXECUTABLE=... -D TEST_PREFIX=... -D TEST_WORKDIR=... -D TEST_ENV=...
#         -D CTEST_FILE=... -P TestGroups.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${TEST_WORKDIR}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${TEST_EXECUTABLE} failed (${status}):\n${listing}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
# A parameterised suite over a few parameters (servers, protocols) is slow per test: each of its
# parameters is a group, so they run side by side. One over many (a table of cases) is one group.
set(kMostParameters 12)
set(suites "")
foreach(line IN LISTS lines)
  # Comments (a parameter's value, a type) follow "#".
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line MATCHES "^  (.+)$")
    if(CMAKE_MATCH_1 MATCHES "/([^/]+)$")
      list(APPEND "params_${suite}" "${CMAKE_MATCH_1}")
    endif()
  elseif(line MATCHES "^([^ ].*\\.)$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
  endif()
endforeach()
set(groups "")
foreach(suite IN LISTS suites)
  set(params ${params_${suite}})
  list(REMOVE_DUPLICATES params)
  list(LENGTH params count)
  if(count EQUAL 0 OR count GREATER kMostParameters)
    list(APPEND groups "${suite}*")
  else()
    foreach(param IN LISTS params)
      list(APPEND groups "${suite}*/${param}")
    endforeach()
  endif()
endforeach()

set(script "")
foreach(filter IN LISTS groups)
  set(name "${TEST_PREFIX}${filter}")
  string(APPEND script
    "add_test([=[${name}]=] [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${filter}]=])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [=[${TEST_WORKDIR}]=] "
    "ENVIRONMENT [=[${TEST_ENV}]=])\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
