# Static libxlsxwriter for the Windows tree, built for mingw-w64 from
# Debian's source package against Debian's mingw zlib by
# scripts/win-xlsxwriter.sh. When it cannot be built, kova.exe says that
# convert is not built in.
include(${CMAKE_CURRENT_LIST_DIR}/WinBuiltLibrary.cmake)
kova_win_built_library(win-xlsxwriter.sh libxlsxwriter.a KOVA_WIN_XLSXWRITER_PREFIX)
if(NOT KOVA_WIN_XLSXWRITER_PREFIX)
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
