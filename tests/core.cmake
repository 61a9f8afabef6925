# Tests of the core: settings file, build actions, lifecycle; no display needed.
zandrell_test(core_settings_test SOURCES core_settings_test.cpp LIBS zandrell_core)
zandrell_test(core_build_actions_test SOURCES core_build_actions_test.cpp LIBS zandrell_core)
zandrell_test(core_lifecycle_test SOURCES core_lifecycle_test.cpp LIBS zandrell_core)
# Places, output text and editors: wine paths, the compiler's code page, the editor's command.
zandrell_test(core_source_place_test SOURCES core_source_place_test.cpp LIBS zandrell_core)
zandrell_test(core_output_decoding_test SOURCES core_output_decoding_test.cpp LIBS zandrell_core)
zandrell_test(core_editor_test SOURCES core_editor_test.cpp LIBS zandrell_core)
zandrell_test(core_user_places_test SOURCES core_user_places_test.cpp LIBS zandrell_core)
zandrell_test(core_save_checks_test SOURCES core_save_checks_test.cpp LIBS zandrell_core)
