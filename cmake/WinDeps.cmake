# Static libmosquitto (with TLS) and OpenSSL for the Windows tree, built for
# mingw-w64 from Debian's source packages by scripts/win-deps.sh.
include(${CMAKE_CURRENT_LIST_DIR}/WinBuiltLibrary.cmake)
kova_win_built_library(win-deps.sh libmosquitto_static.a KOVA_WIN_DEPS_PREFIX)
if(NOT KOVA_WIN_DEPS_PREFIX)
  message(FATAL_ERROR "scripts/win-deps.sh could not build libmosquitto and OpenSSL for mingw")
endif()
message(STATUS "libmosquitto and OpenSSL for mingw: ${KOVA_WIN_DEPS_PREFIX}")

add_library(kova_win_crypto STATIC IMPORTED)
set_target_properties(kova_win_crypto PROPERTIES
  IMPORTED_LOCATION ${KOVA_WIN_DEPS_PREFIX}/lib/libcrypto.a
  INTERFACE_INCLUDE_DIRECTORIES ${KOVA_WIN_DEPS_PREFIX}/include
  INTERFACE_LINK_LIBRARIES "ws2_32;gdi32;crypt32;advapi32;user32")
add_library(kova_win_ssl STATIC IMPORTED)
set_target_properties(kova_win_ssl PROPERTIES
  IMPORTED_LOCATION ${KOVA_WIN_DEPS_PREFIX}/lib/libssl.a
  INTERFACE_LINK_LIBRARIES kova_win_crypto)
add_library(kova_win_mosquitto STATIC IMPORTED)
set_target_properties(kova_win_mosquitto PROPERTIES
  IMPORTED_LOCATION ${KOVA_WIN_DEPS_PREFIX}/lib/libmosquitto_static.a
  INTERFACE_INCLUDE_DIRECTORIES ${KOVA_WIN_DEPS_PREFIX}/include
  INTERFACE_COMPILE_DEFINITIONS LIBMOSQUITTO_STATIC
  INTERFACE_LINK_LIBRARIES "kova_win_ssl;ws2_32")
