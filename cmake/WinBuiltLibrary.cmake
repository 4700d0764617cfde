# Libraries for the Windows tree that scripts/win-*.sh build for mingw-w64
# from Debian's source packages into one cache (KOVA_WIN_DEPS_CACHE, keyed by
# the source packages' versions): the first configure builds them, later ones
# find them at once.
include_guard(GLOBAL)
set(KOVA_WIN_DEPS_CACHE ${PROJECT_SOURCE_DIR}/build/win-deps CACHE PATH
    "Where scripts/win-*.sh keep the libraries built for mingw")

# kova_win_built_library(<script> <library> <var>): runs scripts/<script> at
# configure time and sets <var> to the folder it prints (include/, lib/), or
# to "" when the script fails or the folder has no lib/<library>.
function(kova_win_built_library script library var)
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/${script} ${KOVA_WIN_DEPS_CACHE}
    OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR prefix STREQUAL "" OR NOT EXISTS ${prefix}/lib/${library})
    set(prefix "")
  endif()
  set(${var} "${prefix}" PARENT_SCOPE)
endfunction()
