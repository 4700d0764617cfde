# kova_system_package(<prefix> <pkg-config module> <Debian package> <what needs it> [<how to do without>])
#
# A library of the system found with pkg-config, as the imported target
# PkgConfig::<prefix>. When it is missing, configuring stops with an error
# that names the Debian package to install (scripts/install-deps.sh installs
# every one of them) and, where the build can do without it, how.
function(kova_system_package prefix module debian what)
  set(without "")
  if(ARGC GREATER 4)
    set(without ", ${ARGV4}")
  endif()
  find_package(PkgConfig QUIET)
  if(NOT PkgConfig_FOUND)
    message(FATAL_ERROR
      "pkg-config was not found; it finds ${module}, which ${what} needs. Install the Debian "
      "package pkg-config (scripts/install-deps.sh installs it)${without}.")
  endif()
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(NOT ${prefix}_FOUND)
    message(FATAL_ERROR
      "${module} was not found by pkg-config; ${what} needs it. Install the Debian package "
      "${debian} (scripts/install-deps.sh installs it)${without}.")
  endif()
  message(STATUS "${module} ${${prefix}_VERSION}: ${what}")
endfunction()
