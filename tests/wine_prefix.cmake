# Makes a fresh Wine prefix for one test run (-DACTION=setup) and removes it
# again (-DACTION=cleanup). WINEPREFIX comes from the environment.
#
# The wine server is started first, kept alive between the tool's runs, with
# no terminal or pipe of its own: the helper processes that wine starts with
# a session inherit the standard streams of whoever started it, and would
# otherwise hold each test's pipes open until the session ends.
cmake_minimum_required(VERSION 3.20)

set(prefix "$ENV{WINEPREFIX}")
if(prefix STREQUAL "" OR NOT WINE OR NOT WINESERVER)
  message(FATAL_ERROR "needs WINEPREFIX in the environment and -DWINE=... -DWINESERVER=...")
endif()

if(ACTION STREQUAL "setup")
  execute_process(COMMAND "${WINESERVER}" -k
    INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
  file(REMOVE_RECURSE "${prefix}")
  file(MAKE_DIRECTORY "${prefix}")
  # Kept alive this many seconds after the last run, so that a test run
  # that is cut short does not leave a server behind for long.
  execute_process(COMMAND "${WINESERVER}" -p120
    INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "wineserver could not be started: ${status}")
  endif()
  execute_process(COMMAND "${WINE}" wineboot -i
    INPUT_FILE /dev/null OUTPUT_FILE "${prefix}.log" ERROR_FILE "${prefix}.log"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT IS_DIRECTORY "${prefix}/drive_c")
    file(READ "${prefix}.log" log)
    message(FATAL_ERROR "wineboot failed (${status}):\n${log}")
  endif()
elseif(ACTION STREQUAL "cleanup")
  execute_process(COMMAND "${WINESERVER}" -k
    INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
  execute_process(COMMAND "${WINESERVER}" -w
    INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
  file(REMOVE_RECURSE "${prefix}" "${prefix}.log")
else()
  message(FATAL_ERROR "ACTION must be setup or cleanup")
endif()
