# corv_layer(TARGET target RANK n PROGRAM name)
# Records a library (or program) of one layer: RANK 1 pure code, 2 the
# device layer, 3 the windows, 4 a program's main.cpp; PROGRAM is corvinet,
# plessard or shared (common/).
#
# corv_check_layers() at the end of the top-level CMakeLists adds the target
# check_layers, built with every build: it fails when a quoted include in a
# recorded file does not name a file of a recorded target from a source root
# (folder-qualified), names a file of a higher layer, or of the other program.
set_property(GLOBAL PROPERTY CORV_LAYER_TARGETS "")

function(corv_layer)
  cmake_parse_arguments(L "" "TARGET;RANK;PROGRAM" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY CORV_LAYER_TARGETS "${L_TARGET}")
  set_property(TARGET ${L_TARGET} PROPERTY CORV_LAYER_RANK ${L_RANK})
  set_property(TARGET ${L_TARGET} PROPERTY CORV_LAYER_PROGRAM ${L_PROGRAM})
endfunction()

function(corv_check_layers)
  get_property(targets GLOBAL PROPERTY CORV_LAYER_TARGETS)
  set(manifest "")
  set(files "")
  foreach(target ${targets})
    get_target_property(rank ${target} CORV_LAYER_RANK)
    get_target_property(program ${target} CORV_LAYER_PROGRAM)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      if(NOT source MATCHES "\\.(h|cpp)$")
        continue()
      endif()
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${dir}")
      string(APPEND manifest "${rank}|${program}|${target}|${path}\n")
      list(APPEND files "${path}")
    endforeach()
  endforeach()
  set(manifest_file "${PROJECT_BINARY_DIR}/layers.txt")
  file(WRITE "${manifest_file}" "${manifest}")
  set(stamp "${PROJECT_BINARY_DIR}/layers.checked")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest_file}
            "-DROOTS=${PROJECT_SOURCE_DIR};${PROJECT_SOURCE_DIR}/corvinet"
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    DEPENDS ${files} "${manifest_file}" ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMENT "Checking the includes against the layers"
    VERBATIM)
  add_custom_target(check_layers ALL DEPENDS "${stamp}")
  foreach(target ${targets})
    add_dependencies(${target} check_layers)
  endforeach()
endfunction()
