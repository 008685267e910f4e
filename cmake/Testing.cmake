# corv_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [GUI] [TIMEOUT s]
#               [EACH_FUNCTION] [LOCK resource] [LOCKED_FUNCTIONS f ...])
# Builds one Qt Test program and registers it with ctest. GUI tests run on the
# offscreen platform so that no display is needed.
#
# EACH_FUNCTION: ctest runs every test function of the program as a test of
# its own, "name:function", so that the functions of a long program run side
# by side. The functions are listed by the program itself (-functions) after
# each build; until the first build ctest runs the whole program as one test.
# LOCK: a resource the tests of the program hold while they run (ctest
# RESOURCE_LOCK), such as the loopback address their TCP peer listens on, so
# that no two of them use it at once; with LOCKED_FUNCTIONS only those
# functions take it (the others use no such resource).
set(CORV_TEST_FUNCTIONS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestFunctions.cmake)

function(corv_add_test)
  cmake_parse_arguments(T "GUI;EACH_FUNCTION" "NAME;TIMEOUT;LOCK" "SOURCES;LIBS;LOCKED_FUNCTIONS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test corv_warnings ${T_LIBS})
  target_compile_definitions(${T_NAME} PRIVATE
    CORV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    CORV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(env "QT_QPA_PLATFORM=offscreen" "LANG=C.UTF-8")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(NOT T_EACH_FUNCTION)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
    if(T_LOCK)
      set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK ${T_LOCK})
    endif()
    return()
  endif()

  # After each build the program writes its function names to a list; ctest
  # reads the list through an include file of the test directory.
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}.functions)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_tests.cmake)
  add_custom_command(TARGET ${T_NAME} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${T_NAME}> -D OUT=${list_file}
            -P ${CORV_TEST_FUNCTIONS_SCRIPT}
    BYPRODUCTS ${list_file}
    COMMENT "Listing the test functions of ${T_NAME}"
    VERBATIM)
  file(GENERATE OUTPUT ${include_file} CONTENT "\
set(corv_name [==[${T_NAME}]==])
set(corv_exe [==[$<TARGET_FILE:${T_NAME}>]==])
set(corv_env [==[${env}]==])
set(corv_lock [==[${T_LOCK}]==])
set(corv_locked [==[${T_LOCKED_FUNCTIONS}]==])
if(EXISTS [==[${list_file}]==])
  file(STRINGS [==[${list_file}]==] corv_functions)
else()
  set(corv_functions)
endif()
if(NOT corv_functions)
  add_test(\"\${corv_name}\" \"\${corv_exe}\")
  set_tests_properties(\"\${corv_name}\" PROPERTIES ENVIRONMENT \"\${corv_env}\" TIMEOUT ${T_TIMEOUT})
  if(corv_lock)
    set_tests_properties(\"\${corv_name}\" PROPERTIES RESOURCE_LOCK \"\${corv_lock}\")
  endif()
endif()
foreach(corv_function IN LISTS corv_functions)
  set(corv_test \"\${corv_name}:\${corv_function}\")
  add_test(\"\${corv_test}\" \"\${corv_exe}\" \"\${corv_function}\")
  set_tests_properties(\"\${corv_test}\" PROPERTIES ENVIRONMENT \"\${corv_env}\" TIMEOUT ${T_TIMEOUT})
  list(FIND corv_locked \"\${corv_function}\" corv_at)
  if(corv_lock AND (NOT corv_locked OR corv_at GREATER -1))
    set_tests_properties(\"\${corv_test}\" PROPERTIES RESOURCE_LOCK \"\${corv_lock}\")
  endif()
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
