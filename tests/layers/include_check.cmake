# Compiles one-line sources that include a header each, with the include
# directories and definitions a library's own sources compile with
# (written by tests/layers/CMakeLists.txt into CHECK): each header the
# library may use must compile; each header of a layer it does not link must
# fail, and for the one reason that the include line itself finds no file,
# although another library of the project exports that header.
#   cmake -DCHECK=<file> -P include_check.cmake
include(${CHECK})

set(flags ${STD} -fsyntax-only)
foreach(dir ${INCLUDES})
  list(APPEND flags -I${dir})
endforeach()
foreach(definition ${DEFINES})
  list(APPEND flags -D${definition})
endforeach()
file(MAKE_DIRECTORY ${WORK})

set(failures "")
set(n 0)
function(compile_include header rc_var output_var source_var)
  math(EXPR n "${n} + 1")
  set(n ${n} PARENT_SCOPE)
  set(source ${WORK}/include_${n}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} ${flags} ${source}
    RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${rc_var} ${rc} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
  set(${source_var} ${source} PARENT_SCOPE)
endfunction()

foreach(header ${MAY})
  compile_include(${header} rc output source)
  if(rc EQUAL 0)
    message(STATUS "${LIBRARY} may include \"${header}\": compiles")
  else()
    string(APPEND failures "${LIBRARY} may include \"${header}\", but it does not compile:\n${output}\n")
  endif()
endforeach()

foreach(header ${MAY_NOT})
  file(GLOB exporters LIST_DIRECTORIES false ${EXPORTED}/*/${header})
  if(NOT exporters)
    string(APPEND failures "\"${header}\" is exported by no library of the project: the check proves nothing\n")
    continue()
  endif()
  list(GET exporters 0 exporter)
  string(REPLACE "${EXPORTED}/" "" exporter "${exporter}")
  string(REPLACE "/${header}" "" exporter "${exporter}")

  compile_include(${header} rc output source)
  # GCC: "<source>:1:10: fatal error: <header>: No such file or directory";
  # clang: "<source>:1:10: fatal error: '<header>' file not found".
  string(FIND "${output}" "${source}:1:10: fatal error: ${header}: No such file or directory" gcc_says)
  string(FIND "${output}" "${source}:1:10: fatal error: '${header}' file not found" clang_says)
  if(rc EQUAL 0)
    string(APPEND failures "${LIBRARY} reaches \"${header}\" of ${exporter}, a layer it must not use\n")
  elseif(gcc_says EQUAL -1 AND clang_says EQUAL -1)
    string(APPEND failures "\"${header}\" fails to compile in ${LIBRARY} for another reason than its include line:\n${output}\n")
  else()
    message(STATUS "${LIBRARY} may not include \"${header}\" (${exporter}): not found")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
