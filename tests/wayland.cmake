# Tests of the keys on Wayland, through the desktop portal: against a portal of the tests' own
# on a private session bus, and on a real headless Wayland session (KWin and Plasma's portal,
# support/with-kwin.sh) with real key events; and on sway, which has no such portal, through
# its own key bindings. Linux only.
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

# Real key events for KWin: its fake-input protocol, generated with wayland-scanner. Without
# the protocol's packages the KWin tests are left out, and the configure says what to install.
enable_language(C)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT QUIET IMPORTED_TARGET wayland-client)
find_package(PlasmaWaylandProtocols QUIET)
if(NOT WAYLAND_CLIENT_FOUND OR NOT PlasmaWaylandProtocols_FOUND)
    message(WARNING "libwayland-dev or plasma-wayland-protocols not installed: the KWin tests "
        "are not built (scripts/install-deps.sh test installs them)")
else()
    pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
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
    # The same program's app id case, alone in a session of its own.
    add_test(NAME wayland_kwin_app_id_test COMMAND ${ZANDRELL_WITH_KWIN} --
        $<TARGET_FILE:wayland_kwin_portal_test> withItsDesktopEntryPlasmaKnowsTheProgramByItsId)
    set_tests_properties(wayland_kwin_app_id_test PROPERTIES LABELS "wayland;desktop" TIMEOUT 300)

    zandrell_test(wayland_windows_test SOURCES wayland_windows_test.cpp
        LIBS zandrell_ui WAYLAND TIMEOUT 300)
    target_compile_definitions(wayland_windows_test PRIVATE WAYLAND_INPUT="$<TARGET_FILE:wayland_input>")
    add_dependencies(wayland_windows_test wayland_input)
endif()

# On a headless sway, which gives no keys: F5 bound in its config to "zandrell --run", as the
# launcher says there, builds in the running launcher (real keys through wtype). Where sway is
# installed (scripts/install-deps.sh test installs it; the Debian 13 root has none).
find_program(ZANDRELL_SWAY sway)
if(ZANDRELL_SWAY)
    add_test(NAME wayland_sway_test COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wayland_sway_test.sh
        $<TARGET_FILE:zandrell> $<TARGET_FILE:stand_in_compiler>)
    set_tests_properties(wayland_sway_test PROPERTIES LABELS "wayland;desktop" TIMEOUT 300)
endif()

# On a headless GNOME (48 and later: its portal has global shortcuts), where there is one: the
# Debian 13 root of scripts/test-trixie.sh. Keys, pointer and screenshots through the shell's
# own services (gnome_input).
find_program(ZANDRELL_GNOME_SHELL gnome-shell)
find_program(ZANDRELL_PORTAL_GNOME xdg-desktop-portal-gnome PATHS /usr/libexec NO_DEFAULT_PATH)
if(ZANDRELL_GNOME_SHELL AND ZANDRELL_PORTAL_GNOME)
    find_package(Qt6 REQUIRED COMPONENTS Gui)
    add_executable(gnome_input support/gnome_input.cpp)
    target_link_libraries(gnome_input PRIVATE Qt6::DBus Qt6::Gui)
    zandrell_test(wayland_gnome_portal_test SOURCES wayland_gnome_portal_test.cpp
        LIBS Qt6::DBus GNOME TIMEOUT 300)
    target_compile_definitions(wayland_gnome_portal_test PRIVATE
        GNOME_INPUT="$<TARGET_FILE:gnome_input>")
    add_dependencies(wayland_gnome_portal_test gnome_input zandrell)
endif()

# The Wayland tests again on today's desktops, KWin 6.3 and GNOME 48, in a Debian 13 root that
# scripts/trixie-root.sh makes once (with debootstrap) and keeps in ~/.cache/zandrell; the
# build in there (Qt 6.8, GCC 14) fails on any warning. Alone, as it builds with every core.
option(ZANDRELL_TRIXIE_TESTS "Test on Debian 13's desktops in a root of their own" ON)
find_program(ZANDRELL_DEBOOTSTRAP debootstrap PATHS /usr/sbin /sbin)
if(ZANDRELL_TRIXIE_TESTS AND ZANDRELL_DEBOOTSTRAP)
    add_test(NAME trixie_desktops COMMAND ${PROJECT_SOURCE_DIR}/scripts/test-trixie.sh)
    set_tests_properties(trixie_desktops PROPERTIES LABELS trixie RUN_SERIAL TRUE
        TIMEOUT 3600)
endif()
