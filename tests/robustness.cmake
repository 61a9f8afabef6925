# Tests of robustness: faults while saving, the display going away, load, keys freed, and
# (in a configuration of its own, ZANDRELL_FUZZ) a fuzz target for the settings reader.
set(FAULT_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fault)

add_executable(fault_settings_writer ${FAULT_DIR}/settings_writer.cpp ${FAULT_DIR}/fault_settings.h)
target_link_libraries(fault_settings_writer PRIVATE zandrell_core)

add_executable(fault_stand_in_compiler ${FAULT_DIR}/stand_in_compiler.cpp)
# Not the code under test: no sanitizers, linked statically so that a start costs the least.
set_property(TARGET fault_stand_in_compiler PROPERTY COMPILE_OPTIONS -O2 -Wall -Wextra)
set_property(TARGET fault_stand_in_compiler PROPERTY LINK_OPTIONS -static)

zandrell_test(fault_settings_test SOURCES ${FAULT_DIR}/fault_settings_test.cpp
    LIBS zandrell_core TIMEOUT 300)
target_compile_definitions(fault_settings_test PRIVATE
    SETTINGS_WRITER="$<TARGET_FILE:fault_settings_writer>")
add_dependencies(fault_settings_test fault_settings_writer)

find_package(PkgConfig REQUIRED)
pkg_check_modules(FAULT_XCB REQUIRED IMPORTED_TARGET xcb xcb-keysyms)
add_executable(fault_grab_keys ${FAULT_DIR}/grab_keys.cpp)
target_link_libraries(fault_grab_keys PRIVATE PkgConfig::FAULT_XCB)

zandrell_test(fault_display_test SOURCES ${FAULT_DIR}/fault_display_test.cpp TIMEOUT 120)
add_dependencies(fault_display_test zandrell)

zandrell_test(fault_hotkeys_test SOURCES ${FAULT_DIR}/fault_hotkeys_test.cpp
    ${FAULT_DIR}/process_probe.h X11 WM TIMEOUT 600)
target_compile_definitions(fault_hotkeys_test PRIVATE
    GRAB_KEYS="$<TARGET_FILE:fault_grab_keys>"
    STAND_IN_COMPILER="$<TARGET_FILE:fault_stand_in_compiler>"
    # AddressSanitizer holds freed memory back on purpose: no memory figure means much then.
    MEMORY_IS_SANITIZED=$<BOOL:${ZANDRELL_SANITIZE}>)
add_dependencies(fault_hotkeys_test zandrell fault_grab_keys fault_stand_in_compiler)
