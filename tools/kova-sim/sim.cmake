# The module simulator kova-sim and the module-side frame library that it and
# the end-to-end tests share (so both agree on every byte). The Windows tree
# builds only the library (for the portable tests); the simulator runs on
# pseudo-terminals, natively.
add_library(kova_module STATIC
  module_frames.cpp
  module_model.cpp)
target_include_directories(kova_module PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kova_module PUBLIC kova_protocol PRIVATE kova_text)
kova_warnings(kova_module)
if(WIN32)
  return()
endif()

add_library(kova_sim_core STATIC
  event_log.cpp
  event_loop.cpp
  port_links.cpp
  pseudo_terminal.cpp
  sim_module.cpp
  sim_options.cpp
  simulator.cpp
  stop_signals.cpp
  wine_ports.cpp
  wine_registry.cpp)
target_link_libraries(kova_sim_core PUBLIC kova_module PRIVATE kova_text)
kova_warnings(kova_sim_core)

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
