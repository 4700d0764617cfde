# cmake -DBUILD_DIR=... -DPREFIX=... -P install_check.cmake: cmake --install
# puts kova in bin/ (and so into the .deb), and the installed program runs.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
execute_process(COMMAND ${PREFIX}/bin/kova --version OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^kova [0-9]+\\.[0-9]+")
  message(FATAL_ERROR "bin/kova --version: ${rc} ${out}")
endif()
file(REMOVE_RECURSE ${PREFIX})
