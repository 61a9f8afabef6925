# The whole launcher, started as a program on an X server of its own.
zandrell_test(program_lifecycle_test SOURCES program_lifecycle_test.cpp LIBS Qt6::Gui X11 WM
    TIMEOUT 300)
add_dependencies(program_lifecycle_test zandrell)
# The icon every window and box of the program carries.
target_compile_definitions(program_lifecycle_test PRIVATE
    ZANDRELL_ICON="${PROJECT_SOURCE_DIR}/resources/pictures/zandrell.png")
zandrell_test(tray_program_test SOURCES tray_program_test.cpp X11 WM TRAY TIMEOUT 300)
add_dependencies(tray_program_test zandrell)
zandrell_test(program_build_error_test SOURCES program_build_error_test.cpp LIBS zandrell_ui X11)
# One launcher per user and display: second starts, a killed first, starts at one moment.
zandrell_test(program_instance_test SOURCES program_instance_test.cpp X11 WM TRAY TIMEOUT 300)
add_dependencies(program_instance_test zandrell)
zandrell_test(program_command_line_test SOURCES program_command_line_test.cpp X11 WM TIMEOUT 120)
add_dependencies(program_command_line_test zandrell)
# No window manager: the server grants another client's resize of the window.
zandrell_test(program_fixed_size_test SOURCES program_fixed_size_test.cpp LIBS Qt6::Gui X11
    TIMEOUT 120)
add_dependencies(program_fixed_size_test zandrell)
# The build commands: by themselves without a display, through a running launcher, and read
# by vim and Emacs.
find_package(Qt6 REQUIRED COMPONENTS Network)
zandrell_test(program_build_command_test SOURCES program_build_command_test.cpp LIBS Qt6::Network
    X11 WM TIMEOUT 300)
add_dependencies(program_build_command_test zandrell)
# The launcher's socket against clients that write on, never read, or come late.
zandrell_test(program_socket_test SOURCES program_socket_test.cpp X11 WM TIMEOUT 300)
add_dependencies(program_socket_test zandrell)
