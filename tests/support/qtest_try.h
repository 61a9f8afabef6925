#pragma once

// Included before every test's own code (tests/CMakeLists.txt). Qt 6.8's QTRY_*_WITH_TIMEOUT
// turn the timeout's milliseconds (a long) into an int without a cast, which -Wconversion
// reports at every use in a test; the same loop with the cast said, so that the tests build
// without warnings and the check stays on for their own code.

#include <QtTest/qtestcase.h>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeoutAsGiven)                                                            \
    const auto qt_test_timeoutAsMs = [&] {                                                         \
        using namespace std::chrono_literals;                                                      \
        return std::chrono::milliseconds{timeoutAsGiven};                                          \
    }();                                                                                           \
    const int qt_test_timeoutValue = static_cast<int>(qt_test_timeoutAsMs.count());                \
    const int qt_test_step = qt_test_timeoutValue < 350 ? qt_test_timeoutValue / 7 + 1 : 50;       \
    {QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step)} QTRY_TIMEOUT_DEBUG_IMPL(            \
        expr, qt_test_timeoutValue, qt_test_step)
#endif

// How long a test waits for an event that must come (a start, a window, a file): long enough
// for a busy machine of two cores; a test that passes never waits it out.
inline constexpr int eventWaitMs = 20000;
