# kova_library(<name> [INTERFACE] [FLAT | PREFIX <prefix>] [HEADERS <header>...]
#              [SOURCES <source>...] [PUBLIC <library>...] [PRIVATE <library>...])
#
# A library of the project exports its own headers and nothing else. They are
# linked (symbolic links) under ${CMAKE_BINARY_DIR}/include/<name>/<prefix>/,
# and that folder is the library's one include directory, for its own sources
# and for every target that links it: "protocol/frame_checks.h" is found where
# kova_protocol is linked and nowhere else, so an include of a layer that a
# target does not link does not compile.
#
# The headers are those of the calling CMakeLists.txt's folder and its
# subfolders (posix/, win32/), looked for again at build time when one is
# added or removed, less those that another library of the same folder names
# with HEADERS; HEADERS names a library's headers itself. <prefix> is the
# folder's name unless given; FLAT puts the headers at the include
# directory's top ("resources.h", the simulator's "module_frames.h").
#
# PUBLIC names what the library's headers include, PRIVATE what only its
# sources use. An INTERFACE library has headers only, and PUBLIC alone.
function(kova_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "INTERFACE;FLAT" "PREFIX" "HEADERS;SOURCES;PUBLIC;PRIVATE")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kova_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(ARG_FLAT)
    set(prefix "")
  elseif(DEFINED ARG_PREFIX)
    set(prefix ${ARG_PREFIX})
  else()
    get_filename_component(prefix ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  endif()

  set(include_dir ${CMAKE_BINARY_DIR}/include/${name})
  if(ARG_INTERFACE)
    if(ARG_SOURCES OR ARG_PRIVATE)
      message(FATAL_ERROR "kova_library(${name} INTERFACE): headers only, and PUBLIC libraries only")
    endif()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include_dir})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${include_dir})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    kova_warnings(${name})
  endif()

  foreach(header ${ARG_HEADERS})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "kova_library(${name}): no header ${CMAKE_CURRENT_SOURCE_DIR}/${header}")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY KOVA_NAMED_HEADERS ${ARG_HEADERS})
  set_property(DIRECTORY APPEND PROPERTY KOVA_LIBRARIES ${name})
  set_property(GLOBAL APPEND PROPERTY KOVA_ALL_LIBRARIES ${name})
  set_property(DIRECTORY PROPERTY KOVA_PREFIX_${name} "${prefix}")
  set_property(DIRECTORY PROPERTY KOVA_HEADERS_${name} "${ARG_HEADERS}")
  if(NOT ARG_HEADERS)
    get_property(other DIRECTORY PROPERTY KOVA_FOLDER_LIBRARY)
    if(other)
      message(FATAL_ERROR "kova_library(${name}): ${other} already takes the folder's headers; name this one's with HEADERS")
    endif()
    set_property(DIRECTORY PROPERTY KOVA_FOLDER_LIBRARY ${name})
  endif()

  # The headers are placed once every library of the folder has said which
  # are its own: at the end of the folder's CMakeLists.txt.
  get_property(deferred DIRECTORY PROPERTY KOVA_HEADERS_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY KOVA_HEADERS_DEFERRED ON)
    cmake_language(DEFER CALL _kova_place_headers)
  endif()
endfunction()

# Links each library's headers into its include directory and removes links
# to headers it no longer has.
function(_kova_place_headers)
  get_property(libraries DIRECTORY PROPERTY KOVA_LIBRARIES)
  get_property(named DIRECTORY PROPERTY KOVA_NAMED_HEADERS)
  file(GLOB_RECURSE folder_headers CONFIGURE_DEPENDS LIST_DIRECTORIES false
    RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(unnamed ${folder_headers})
  if(named)
    list(REMOVE_ITEM unnamed ${named})
  endif()

  foreach(library ${libraries})
    get_property(prefix DIRECTORY PROPERTY KOVA_PREFIX_${library})
    get_property(headers DIRECTORY PROPERTY KOVA_HEADERS_${library})
    if(NOT headers)
      set(headers ${unnamed})
    endif()
    set(dir ${CMAKE_BINARY_DIR}/include/${library})
    if(prefix)
      string(APPEND dir /${prefix})
    endif()
    file(MAKE_DIRECTORY ${dir})

    file(GLOB_RECURSE placed LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
    foreach(old ${placed})
      if(NOT old IN_LIST headers)
        file(REMOVE ${dir}/${old})
      endif()
    endforeach()
    foreach(header ${headers})
      set(target ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      set(link ${dir}/${header})
      if(IS_SYMLINK ${link})
        file(READ_SYMLINK ${link} current)
        if(current STREQUAL target)
          continue()
        endif()
        file(REMOVE ${link})
      endif()
      get_filename_component(parent ${link} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${target} ${link} SYMBOLIC)
    endforeach()
  endforeach()
endfunction()

# Once the whole project is read: the include directories of libraries it no
# longer has go, so that no header is found through them.
function(_kova_remove_old_include_dirs)
  get_property(libraries GLOBAL PROPERTY KOVA_ALL_LIBRARIES)
  file(GLOB dirs LIST_DIRECTORIES true RELATIVE ${CMAKE_BINARY_DIR}/include ${CMAKE_BINARY_DIR}/include/*)
  foreach(dir ${dirs})
    if(NOT dir IN_LIST libraries)
      file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/include/${dir})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _kova_remove_old_include_dirs)
