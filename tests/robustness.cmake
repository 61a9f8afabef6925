# Tests of robustness: faults while saving, the display going away, load, keys freed, and
# (in a configuration of its own, ZANDRELL_FUZZ) a fuzz target for the settings reader.
# They use POSIX processes, /proc and X11: Linux only.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()
set(FAULT_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fault)

add_executable(fault_settings_writer ${FAULT_DIR}/settings_writer.cpp ${FAULT_DIR}/fault_settings.h)
target_link_libraries(fault_settings_writer PRIVATE zandrell_core)

zandrell_test(fault_settings_test SOURCES ${FAULT_DIR}/fault_settings_test.cpp
    LIBS zandrell_core TIMEOUT 300)
target_compile_definitions(fault_settings_test PRIVATE
    SETTINGS_WRITER="$<TARGET_FILE:fault_settings_writer>")
add_dependencies(fault_settings_test fault_settings_writer)

zandrell_test(fault_display_test SOURCES ${FAULT_DIR}/fault_display_test.cpp TIMEOUT 120)
add_dependencies(fault_display_test zandrell)

zandrell_test(fault_hotkeys_test SOURCES ${FAULT_DIR}/fault_hotkeys_test.cpp
    ${FAULT_DIR}/process_probe.h X11 WM TIMEOUT 600)
target_compile_definitions(fault_hotkeys_test PRIVATE
    HOTKEY_GRAB_PROBE="$<TARGET_FILE:hotkey_grab_probe>"
    # AddressSanitizer holds freed memory back on purpose: no memory figure means much then.
    MEMORY_IS_SANITIZED=$<BOOL:${ZANDRELL_SANITIZE}>)
add_dependencies(fault_hotkeys_test zandrell hotkey_grab_probe)

zandrell_test(fault_stderr_test SOURCES ${FAULT_DIR}/fault_stderr_test.cpp LIBS Qt6::Widgets
    X11 WM TIMEOUT 300)
target_compile_definitions(fault_stderr_test PRIVATE
    HOTKEY_GRAB_PROBE="$<TARGET_FILE:hotkey_grab_probe>")
add_dependencies(fault_stderr_test zandrell hotkey_grab_probe)

zandrell_test(fault_session_bus_test SOURCES ${FAULT_DIR}/fault_session_bus_test.cpp
    X11 WM TRAY TIMEOUT 300)
add_dependencies(fault_session_bus_test zandrell)

# The fuzz target for the settings reader: a configuration of its own with clang, e.g.
#   cmake -B build-fuzz -DZANDRELL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
# (scripts/fuzz.sh does this). fuzz_settings_brief runs it for a short while from the seeds.
option(ZANDRELL_FUZZ "Build the libFuzzer target for the settings reader (needs clang)" OFF)
if(ZANDRELL_FUZZ)
    set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
    add_executable(fuzz_settings ${FAULT_DIR}/fuzz_settings.cpp
        ${PROJECT_SOURCE_DIR}/core/settings/settings.cpp
        ${PROJECT_SOURCE_DIR}/core/system/guarded_file_unix.cpp
        ${PROJECT_SOURCE_DIR}/core/system/program_folder.cpp
        ${PROJECT_SOURCE_DIR}/core/system/program_folder_linux.cpp)
    target_include_directories(fuzz_settings PRIVATE ${PROJECT_SOURCE_DIR}/core/settings
        ${PROJECT_SOURCE_DIR}/core/system)
    target_compile_options(fuzz_settings PRIVATE ${fuzz_flags} -g)
    target_link_options(fuzz_settings PRIVATE ${fuzz_flags})
    target_link_libraries(fuzz_settings PRIVATE Qt6::Core)

    # New inputs go to the build folder; the committed seeds are only read.
    set(FUZZ_CORPUS ${CMAKE_CURRENT_BINARY_DIR}/fuzz_settings_corpus)
    file(MAKE_DIRECTORY ${FUZZ_CORPUS})
    set(FUZZ_ARGS -dict=${FAULT_DIR}/fuzz_settings.dict -timeout=5 -rss_limit_mb=2048
        -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/fuzz_settings_ ${FUZZ_CORPUS}
        ${FAULT_DIR}/fuzz_seeds)
    set(ZANDRELL_FUZZ_BRIEF_SECONDS 20 CACHE STRING "How long fuzz_settings_brief runs")
    add_test(NAME fuzz_settings_brief COMMAND fuzz_settings
        -max_total_time=${ZANDRELL_FUZZ_BRIEF_SECONDS} ${FUZZ_ARGS})
    set_tests_properties(fuzz_settings_brief PROPERTIES LABELS "fuzz;fault" TIMEOUT 300
        ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()
