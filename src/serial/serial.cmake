# kova_serial: the port type with the build's native implementation (Win32 on
# Windows, termios elsewhere), the slot channel over it, and the port-name
# lookups. kova_serial_fake: the scriptable fake port system and the counting
# wrapper that tests install over the native one (serial/fake_ops.h).
if(WIN32)
  set(KOVA_SERIAL_PLATFORM_SOURCES win32/win32_port.cpp win32/port_names_win32.cpp
      win32/port_enum_win32.cpp)
else()
  set(KOVA_SERIAL_PLATFORM_SOURCES posix/posix_port.cpp posix/port_names_posix.cpp
      posix/tty_sysfs.cpp posix/port_enum_posix.cpp)
endif()

add_library(kova_serial STATIC port.cpp port_channel.cpp port_names.cpp port_info.cpp reconnector.cpp
  ${KOVA_SERIAL_PLATFORM_SOURCES})
if(WIN32)
  target_link_libraries(kova_serial PUBLIC setupapi)
endif()
target_include_directories(kova_serial PUBLIC ${PROJECT_SOURCE_DIR}/src)
kova_warnings(kova_serial)

add_library(kova_serial_fake STATIC fake_ops.cpp)
target_link_libraries(kova_serial_fake PUBLIC kova_serial)
kova_warnings(kova_serial_fake)
