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
    LIBS zandrell_desktop Qt6::DBus TIMEOUT 120)
target_compile_definitions(wayland_own_portal_test PRIVATE OWN_PORTAL="$<TARGET_FILE:own_portal>")
add_dependencies(wayland_own_portal_test own_portal)
