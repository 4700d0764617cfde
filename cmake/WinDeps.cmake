# Static libmosquitto (with TLS) and OpenSSL for the Windows tree, built for
# mingw-w64 from Debian's source packages by scripts/win-deps.sh into a cache
# (KOVA_WIN_DEPS_CACHE, keyed by the source packages' versions): the first
# configure builds them, later ones find them at once.
set(KOVA_WIN_DEPS_CACHE ${PROJECT_SOURCE_DIR}/build/win-deps CACHE PATH
    "Where scripts/win-deps.sh keeps OpenSSL and libmosquitto built for mingw")
execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/win-deps.sh ${KOVA_WIN_DEPS_CACHE}
  OUTPUT_VARIABLE KOVA_WIN_DEPS_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _win_deps_rc)
if(NOT _win_deps_rc EQUAL 0 OR NOT EXISTS ${KOVA_WIN_DEPS_PREFIX}/lib/libmosquitto_static.a)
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
