// Where Windows has a top-level window, as a Windows program for the tests under wine:
//   window_place_win.exe CAPTION
// prints the window found by its exact caption as two lines of screen pixels,
//   window <left> <top> <right> <bottom>   its rectangle, the outer edge of its frame
//   client <left> <top> <right> <bottom>   its client area
// (right and bottom just past the edge, as Windows gives them), and exits 1 when there is no
// such window.

#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2)
        return 2;
    // The screen's own pixels, not a scaled view of them.
    SetProcessDPIAware();
    const HWND window = FindWindowW(nullptr, argv[1]);
    RECT outer;
    RECT client;
    POINT origin{0, 0};
    if (!window || !GetWindowRect(window, &outer) || !GetClientRect(window, &client) ||
        !ClientToScreen(window, &origin))
        return 1;
    std::printf("window %ld %ld %ld %ld\n", outer.left, outer.top, outer.right, outer.bottom);
    std::printf("client %ld %ld %ld %ld\n", origin.x, origin.y, origin.x + client.right,
                origin.y + client.bottom);
    return 0;
}
