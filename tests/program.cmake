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
# by vim, Emacs and Geany.
find_package(Qt6 REQUIRED COMPONENTS Network)
zandrell_test(program_build_command_test SOURCES program_build_command_test.cpp LIBS Qt6::Network
    X11 WM TIMEOUT 300)
add_dependencies(program_build_command_test zandrell)
# What --editor-files writes, as real vim, Neovim, Kate's highlighter and Geany read it.
zandrell_test(program_editor_files_test SOURCES program_editor_files_test.cpp X11 TIMEOUT 300)
add_dependencies(program_editor_files_test zandrell)
target_compile_definitions(program_editor_files_test PRIVATE
    ZANDRELL_EDITOR_FILES="${PROJECT_SOURCE_DIR}/resources/editors")
# Its editors' lines are those of the editors page (docs/editors.md).
target_compile_definitions(program_build_command_test PRIVATE
    ZANDRELL_EDITORS_PAGE="${PROJECT_SOURCE_DIR}/docs/editors.md")
# A build through wine (a wine of the test's own) needs a Windows program to start.
if(TARGET stand_in_compiler_win)
    target_compile_definitions(program_build_command_test PRIVATE
        STAND_IN_COMPILER_WIN="${STAND_IN_COMPILER_WIN}")
    add_dependencies(program_build_command_test stand_in_compiler_win)
else()
    target_compile_definitions(program_build_command_test PRIVATE STAND_IN_COMPILER_WIN="")
endif()
# zandrell --lsp driven through its pipes as an editor's client drives it.
zandrell_test(program_language_server_test SOURCES program_language_server_test.cpp TIMEOUT 300)
add_dependencies(program_language_server_test zandrell)
# The language server in Neovim's own client and Emacs's eglot, headless.
zandrell_test(program_editor_clients_test SOURCES program_editor_clients_test.cpp TIMEOUT 300)
add_dependencies(program_editor_clients_test zandrell)
target_compile_definitions(program_editor_clients_test PRIVATE
    ZANDRELL_NEOVIM_CLIENT="${CMAKE_CURRENT_SOURCE_DIR}/support/lsp_neovim_client.lua"
    ZANDRELL_EGLOT_CLIENT="${CMAKE_CURRENT_SOURCE_DIR}/support/lsp_eglot_client.el")
# The launcher's socket against clients that write on, never read, or come late.
zandrell_test(program_socket_test SOURCES program_socket_test.cpp X11 WM TIMEOUT 300)
add_dependencies(program_socket_test zandrell)
