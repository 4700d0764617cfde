# Strict warnings for every target of the project: call kova_warnings(<target>).
# (No -Wnull-dereference: GCC 12 reports false positives inside libstdc++
# streams at -O2, which broke the optimised build.)
function(kova_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive-)
  else()
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
      -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
      -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
      -Wcast-qual -Wundef)
    if(KOVA_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()
