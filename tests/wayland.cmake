# Tests of the keys on Wayland, through the desktop portal: against a portal of the tests' own
# on a private session bus, and on a real headless Wayland session (KWin and Plasma's portal,
# support/with-kwin.sh) with real key events. Linux only.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()
find_package(Qt6 REQUIRED COMPONENTS DBus)

add_executable(own_portal support/own_portal.cpp)
target_link_libraries(own_portal PRIVATE Qt6::DBus)

zandrell_test(wayland_own_portal_test SOURCES wayland_own_portal_test.cpp
    LIBS zandrell_ui Qt6::DBus TIMEOUT 120)
target_compile_definitions(wayland_own_portal_test PRIVATE OWN_PORTAL="$<TARGET_FILE:own_portal>")
add_dependencies(wayland_own_portal_test own_portal)

# Real key events for KWin: its fake-input protocol, generated with wayland-scanner.
enable_language(C)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
find_package(PlasmaWaylandProtocols REQUIRED)
set(fake_input_xml ${PLASMA_WAYLAND_PROTOCOLS_DIR}/fake-input.xml)
set(fake_input_generated ${CMAKE_CURRENT_BINARY_DIR}/fake_input_protocol)
add_custom_command(
    OUTPUT ${fake_input_generated}/fake-input-client-protocol.h
        ${fake_input_generated}/fake-input-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${fake_input_generated}
    COMMAND ${WAYLAND_SCANNER} client-header ${fake_input_xml}
        ${fake_input_generated}/fake-input-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${fake_input_xml}
        ${fake_input_generated}/fake-input-protocol.c
    DEPENDS ${fake_input_xml})
add_executable(wayland_input support/wayland_input.c
    ${fake_input_generated}/fake-input-client-protocol.h
    ${fake_input_generated}/fake-input-protocol.c)
target_include_directories(wayland_input PRIVATE ${fake_input_generated})
target_link_libraries(wayland_input PRIVATE PkgConfig::WAYLAND_CLIENT)
set_target_properties(wayland_input PROPERTIES AUTOMOC OFF)

zandrell_test(wayland_kwin_portal_test SOURCES wayland_kwin_portal_test.cpp
    LIBS Qt6::DBus WAYLAND TIMEOUT 300)
target_compile_definitions(wayland_kwin_portal_test PRIVATE
    WAYLAND_INPUT="$<TARGET_FILE:wayland_input>")
add_dependencies(wayland_kwin_portal_test wayland_input zandrell)

zandrell_test(wayland_windows_test SOURCES wayland_windows_test.cpp
    LIBS zandrell_ui WAYLAND TIMEOUT 300)
target_compile_definitions(wayland_windows_test PRIVATE WAYLAND_INPUT="$<TARGET_FILE:wayland_input>")
add_dependencies(wayland_windows_test wayland_input)
