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
