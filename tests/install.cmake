# The installed program and its package, from this build folder.
if(UNIX AND NOT APPLE)
    zandrell_test(install_copy_test SOURCES install_copy_test.cpp X11 WM TRAY TIMEOUT 300)
    target_compile_definitions(install_copy_test PRIVATE
        CMAKE_COMMAND="${CMAKE_COMMAND}" ZANDRELL_BUILD_DIR="${CMAKE_BINARY_DIR}")
    add_dependencies(install_copy_test zandrell)
endif()
if(UNIX AND NOT APPLE)
    zandrell_test(install_package_test SOURCES install_package_test.cpp LIBS Qt6::Gui TIMEOUT 600)
    target_compile_definitions(install_package_test PRIVATE
        CPACK_COMMAND="${CMAKE_CPACK_COMMAND}" ZANDRELL_BUILD_DIR="${CMAKE_BINARY_DIR}")
    add_dependencies(install_package_test zandrell)
endif()
