# The application shell: start-up, the configuration file, the main dialog,
# the configuration dialog and the About box (kova_app), written once over
# the dialog layer and the shell platform; the platform's implementation is
# chosen by the build. kova_app_fake is the shell platform's fake for tests.
# A program links kova_app and one backend of the dialog layer.
add_library(kova_app STATIC
  ${CMAKE_CURRENT_LIST_DIR}/app_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kova_app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/port_identity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/about_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/monitor_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/monitor_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recording_window.cpp)
if(WIN32)
  target_sources(kova_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/shell_platform_win32.cpp)
  target_link_libraries(kova_app PUBLIC comctl32)
else()
  target_sources(kova_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/shell_platform_posix.cpp)
endif()
target_include_directories(kova_app PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kova_app PUBLIC kova_ui kova_protocol kova_poller kova_stream kova_monitor kova_serial kova_res)
# "Export to workbook..." where libxlsxwriter is built (src/workbook).
if(TARGET kova_workbook)
  target_link_libraries(kova_app PUBLIC kova_workbook)
  target_compile_definitions(kova_app PRIVATE KOVA_HAS_WORKBOOK=1)
endif()
kova_warnings(kova_app)

add_library(kova_app_fake STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_shell_platform.cpp)
target_link_libraries(kova_app_fake PUBLIC kova_app)
kova_warnings(kova_app_fake)
