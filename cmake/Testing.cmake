# corv_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [GUI])
# Builds one Qt Test program and registers it with ctest. GUI tests run on the
# offscreen platform so that no display is needed.
function(corv_add_test)
  cmake_parse_arguments(T "GUI" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test corv_warnings ${T_LIBS})
  target_compile_definitions(${T_NAME} PRIVATE
    CORV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    CORV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(env "QT_QPA_PLATFORM=offscreen" "LANG=C.UTF-8")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
endfunction()
