# Tests of the Windows program under wine. They need the Windows build made by
# scripts/build-windows.sh (scripts/test.sh passes its folder as ZANDRELL_WINDOWS_BUILD), and
# start the 32-bit Windows stand-in compiler.
set(ZANDRELL_WINDOWS_BUILD "" CACHE PATH
    "Folder of the Windows build (zandrell.exe, package/) to test under wine")
if(NOT ZANDRELL_WINDOWS_BUILD OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()
if(NOT ZANDRELL_MINGW32_CXX)
    message(WARNING "i686-w64-mingw32-g++ not found: windows_program_test is not built")
    return()
endif()

# Either end of the launcher's pipe: a later start that connects the moment the pipe is there,
# and a running launcher that answers before it reads.
zandrell_windows_helper(instance_pipe_win ${ZANDRELL_MINGW32_CXX} INSTANCE_PIPE_WIN)

# Where Windows has a window, which wine alone knows (the window manager draws a frame of
# its own around what wine maps): a 64-bit program like zandrell.exe, which wine64 runs
# itself (a 32-bit one it hands to start.exe, which did not end after it when the test ran it).
find_program(ZANDRELL_MINGW64_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
if(NOT ZANDRELL_MINGW64_CXX)
    message(WARNING "x86_64-w64-mingw32-g++ not found: windows_program_test is not built")
    return()
endif()
zandrell_windows_helper(window_place_win ${ZANDRELL_MINGW64_CXX} WINDOW_PLACE_WIN)

zandrell_test(windows_program_test SOURCES windows_program_test.cpp X11 WM TRAY TIMEOUT 900)
target_compile_definitions(windows_program_test PRIVATE
    ZANDRELL_EXE="${ZANDRELL_WINDOWS_BUILD}/zandrell.exe"
    ZANDRELL_COM="${ZANDRELL_WINDOWS_BUILD}/zandrell.com"
    ZANDRELL_PACKAGE_DIR="${ZANDRELL_WINDOWS_BUILD}/package"
    STAND_IN_COMPILER_WIN="${STAND_IN_COMPILER_WIN}"
    INSTANCE_PIPE_WIN="${INSTANCE_PIPE_WIN}"
    WINDOW_PLACE_WIN="${WINDOW_PLACE_WIN}")
add_dependencies(windows_program_test stand_in_compiler_win instance_pipe_win window_place_win)
