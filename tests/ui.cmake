# Tests of the ui area: the two windows in the test's own process, on an X server with a
# window manager, driven by real keys and clicks.
zandrell_test(ui_windows_test SOURCES ui_windows_test.cpp LIBS zandrell_ui X11 WM TIMEOUT 300)
# The compiler output window, with real compilers (the stand-in) and real keys.
zandrell_test(ui_build_output_test SOURCES ui_build_output_test.cpp LIBS zandrell_ui X11 WM
    TIMEOUT 300)
if(TARGET stand_in_compiler_win)
    target_compile_definitions(ui_build_output_test PRIVATE
        STAND_IN_COMPILER_WIN="${STAND_IN_COMPILER_WIN}")
    add_dependencies(ui_build_output_test stand_in_compiler_win)
else()
    target_compile_definitions(ui_build_output_test PRIVATE STAND_IN_COMPILER_WIN="")
endif()
# A notice of a key that another program holds: that program is the probe.
target_compile_definitions(ui_windows_test PRIVATE HOTKEY_GRAB_PROBE="$<TARGET_FILE:hotkey_grab_probe>")
add_dependencies(ui_windows_test hotkey_grab_probe)
# The windows' placement where the toolkit scales its pixels (a 2x screen).
add_test(NAME ui_windows_scaled_test COMMAND ${ZANDRELL_WITH_X} --wm --
    $<TARGET_FILE:ui_windows_test> windowsAreCentredWhenMade)
set_tests_properties(ui_windows_scaled_test PROPERTIES ENVIRONMENT "QT_SCALE_FACTOR=2"
    LABELS ui TIMEOUT 120)
# The output window on a laptop's small screen, where it does not fit below the main window
# at its own size.
add_test(NAME ui_build_output_small_screen_test COMMAND ${ZANDRELL_WITH_X} --wm --screen 1280x800 --
    $<TARGET_FILE:ui_build_output_test> windowOpensBesideTheMainWindowOnItsScreen)
set_tests_properties(ui_build_output_small_screen_test PROPERTIES LABELS ui TIMEOUT 120)
# The X server of the tests (support/with-x.sh) with a window manager that is slow to start.
add_test(NAME ui_late_window_manager_test
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ui_late_window_manager_test.sh ${ZANDRELL_WITH_X})
set_tests_properties(ui_late_window_manager_test PROPERTIES LABELS ui TIMEOUT 120)
