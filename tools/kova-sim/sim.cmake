# The module simulator kova-sim and the module-side frame library that it and
# the end-to-end tests share (so both agree on every byte). The Windows tree
# builds only the library (for the portable tests); the simulator runs on
# pseudo-terminals, natively.
# Both take their headers flat ("module_frames.h").
kova_library(kova_module FLAT
  HEADERS module_frames.h module_model.h
  SOURCES module_frames.cpp module_model.cpp
  PRIVATE kova_protocol kova_text)
if(WIN32)
  return()
endif()

kova_library(kova_sim_core FLAT
  SOURCES event_log.cpp event_loop.cpp port_links.cpp pseudo_terminal.cpp sim_module.cpp sim_options.cpp
          simulator.cpp stop_signals.cpp wine_ports.cpp wine_registry.cpp
  PUBLIC kova_module
  PRIVATE kova_text)

add_executable(kova-sim main.cpp)
target_link_libraries(kova-sim PRIVATE kova_sim_core)
kova_warnings(kova-sim)

# The latency probe of the benchmark (run by bench/latency/run.sh, never by ctest).
if(KOVA_BUILD_BENCHMARKS AND NOT CMAKE_CROSSCOMPILING
   AND EXISTS ${PROJECT_SOURCE_DIR}/bench/latency/CMakeLists.txt)
  add_subdirectory(${PROJECT_SOURCE_DIR}/bench/latency ${CMAKE_CURRENT_BINARY_DIR}/latency)
endif()

if(NOT WIN32)
  include(GNUInstallDirs)
  install(TARGETS kova-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
endif()
