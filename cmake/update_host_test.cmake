# The test of the UPDATE_HOST check: configures this source tree into scratch
# folders with usable and unusable values; each unusable one must stop the
# configure with the check's message, each usable one must configure.
#   cmake -DSOURCE_DIR=... -DSCRATCH_DIR=... -DGENERATOR=... -P update_host_test.cmake

set(bad_values
  "http://127.0.0.1:18099"   # a scheme: the updater would sit at 0 % for ever
  "host/path"
  "host:0"
  "host:65536"
  "host:port"
  "host:"
  ":8080"
  "-host.example"
  "host..example"
  "host name"
  "")
set(good_values "127.0.0.1:18080" "update.example.com" "host-1.example:65535")

set(failures "")
file(REMOVE_RECURSE "${SCRATCH_DIR}")
set(n 0)
foreach(kind bad good)
  foreach(value IN LISTS ${kind}_values)
    math(EXPR n "${n} + 1")
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${SCRATCH_DIR}/${n}" -G "${GENERATOR}"
              "-DUPDATE_HOST=${value}"
      RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REGEX REPLACE "[ \n]+" " " err "${err}")
    if(kind STREQUAL "bad")
      if(result EQUAL 0)
        list(APPEND failures "\"${value}\" configured")
      elseif(NOT err MATCHES "UPDATE_HOST \"[^\"]*\" is not a host name with an optional \":port\"")
        list(APPEND failures "\"${value}\" failed without the check's message: ${err}")
      endif()
    elseif(NOT result EQUAL 0)
      list(APPEND failures "\"${value}\" did not configure: ${err}")
    endif()
    message(STATUS "${kind} \"${value}\": configure gave ${result}")
  endforeach()
endforeach()
file(REMOVE_RECURSE "${SCRATCH_DIR}")
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "UPDATE_HOST check:\n  ${text}")
endif()
