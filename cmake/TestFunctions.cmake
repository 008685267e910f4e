# cmake -D EXE=program -D OUT=file -P TestFunctions.cmake
# Writes the names of the test functions of a Qt Test program, one a line, as
# the program lists them with -functions.
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{ASAN_OPTIONS} detect_leaks=0)
execute_process(COMMAND ${EXE} -functions
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} -functions failed (${result}): ${errors}")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" calls "${listing}")
set(names "")
foreach(call IN LISTS calls)
  string(REPLACE "()" "" name "${call}")
  string(APPEND names "${name}\n")
endforeach()
if(names STREQUAL "")
  message(FATAL_ERROR "${EXE} lists no test functions")
endif()
file(WRITE ${OUT} "${names}")
