# The Windows compilers through wine (32-bit, as scripts/install-deps.sh installs it), with the
# stand-in built by mingw, in a wine prefix of the build folder's own.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()
if(NOT ZANDRELL_MINGW32_CXX)
    message(WARNING "i686-w64-mingw32-g++ not found: wine_compiler_test is not built")
    return()
endif()
zandrell_test(wine_compiler_test SOURCES wine_compiler_test.cpp LIBS zandrell_core TIMEOUT 600)
target_compile_definitions(wine_compiler_test PRIVATE
    STAND_IN_COMPILER_WIN="${STAND_IN_COMPILER_WIN}"
    WINE_TEST_PREFIX="${CMAKE_CURRENT_BINARY_DIR}/wine_prefix")
add_dependencies(wine_compiler_test stand_in_compiler_win zandrell)
