# Tests of the core: settings file, build actions, lifecycle; no display needed.
zandrell_test(core_settings_test SOURCES core_settings_test.cpp LIBS zandrell_core)
zandrell_test(core_build_actions_test SOURCES core_build_actions_test.cpp LIBS zandrell_core)
zandrell_test(core_lifecycle_test SOURCES core_lifecycle_test.cpp LIBS zandrell_core)
zandrell_test(core_user_places_test SOURCES core_user_places_test.cpp LIBS zandrell_core)
