# Static libxlsxwriter for the Windows tree, built for mingw-w64 from
# Debian's source package against Debian's mingw zlib by
# scripts/win-xlsxwriter.sh into a cache (KOVA_WIN_DEPS_CACHE, keyed by the
# versions of both): the first configure builds it, later ones find it at
# once. When it cannot be built, kova.exe says that convert is not built in.
set(KOVA_WIN_DEPS_CACHE ${PROJECT_SOURCE_DIR}/build/win-deps CACHE PATH
    "Where scripts/win-*.sh keep the libraries built for mingw")
execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/win-xlsxwriter.sh ${KOVA_WIN_DEPS_CACHE}
  OUTPUT_VARIABLE KOVA_WIN_XLSXWRITER_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _win_xlsxwriter_rc)
if(NOT _win_xlsxwriter_rc EQUAL 0 OR NOT EXISTS ${KOVA_WIN_XLSXWRITER_PREFIX}/lib/libxlsxwriter.a)
  message(WARNING "scripts/win-xlsxwriter.sh could not build libxlsxwriter for mingw: kova.exe convert is not built in")
  return()
endif()
message(STATUS "libxlsxwriter for mingw: ${KOVA_WIN_XLSXWRITER_PREFIX}")
add_library(kova_win_zlib STATIC IMPORTED)
set_target_properties(kova_win_zlib PROPERTIES IMPORTED_LOCATION /usr/x86_64-w64-mingw32/lib/libz.a)
add_library(kova_xlsxwriter STATIC IMPORTED)
set_target_properties(kova_xlsxwriter PROPERTIES
  IMPORTED_LOCATION ${KOVA_WIN_XLSXWRITER_PREFIX}/lib/libxlsxwriter.a
  INTERFACE_INCLUDE_DIRECTORIES ${KOVA_WIN_XLSXWRITER_PREFIX}/include
  INTERFACE_LINK_LIBRARIES kova_win_zlib)
