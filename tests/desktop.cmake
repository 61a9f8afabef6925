# Tests of the desktop area.

# The global keys.
if(UNIX AND NOT APPLE)
    zandrell_test(hotkey_no_display_test SOURCES hotkey_no_display_test.cpp
        LIBS zandrell_desktop)

    # Another X client that grabs keys, as other hotkey programs do.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(HOTKEY_PROBE_XCB REQUIRED IMPORTED_TARGET xcb xcb-keysyms)
    add_executable(hotkey_grab_probe support/hotkey_grab_probe.cpp)
    target_link_libraries(hotkey_grab_probe PRIVATE PkgConfig::HOTKEY_PROBE_XCB)

    zandrell_test(hotkey_interface_test SOURCES hotkey_interface_test.cpp
        LIBS zandrell_desktop X11 WM TIMEOUT 120)
    zandrell_test(hotkey_launcher_test SOURCES hotkey_launcher_test.cpp
        LIBS Qt6::Widgets X11 WM TRAY TIMEOUT 300)
    # Starts an X server of its own, with two screens.
    zandrell_test(hotkey_screens_test SOURCES hotkey_screens_test.cpp LIBS Qt6::Widgets
        TIMEOUT 120)
    foreach(test hotkey_interface_test hotkey_launcher_test hotkey_screens_test)
        target_compile_definitions(${test} PRIVATE
            HOTKEY_GRAB_PROBE="$<TARGET_FILE:hotkey_grab_probe>")
        add_dependencies(${test} hotkey_grab_probe zandrell)
    endforeach()

    # The Windows backend's Qt-free part, built with mingw-w64 and checked under wine64.
    add_test(NAME hotkey_win32_check COMMAND ${ZANDRELL_WITH_X} --
        ${PROJECT_SOURCE_DIR}/scripts/check-win32.sh ${CMAKE_CURRENT_BINARY_DIR}/hotkey_win32)
    set_tests_properties(hotkey_win32_check PROPERTIES
        TIMEOUT 300 SKIP_REGULAR_EXPRESSION "SKIPPED:" LABELS "windows;desktop")
endif()
