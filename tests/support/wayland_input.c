/* Real input for a KWin session, as XTEST is for X11: keys and pointer clicks through KWin's
 * fake-input protocol (org_kde_kwin_fake_input), which KWin offers its clients when started with
 * KWIN_WAYLAND_NO_PERMISSION_CHECKS=1.
 *   wayland_input STEP...
 * STEP is "+CODE" (key down), "-CODE" (key up), "CODE" (down and up), with CODE an evdev key
 * code (63, 64, 65 for F5, F6, F7); "@MS" keeps what is down for MS milliseconds; "click:X,Y"
 * moves the pointer to X, Y and clicks the left button; "clock" prints CLOCK_MONOTONIC in
 * nanoseconds just before the next key goes down (for the benchmark). Exits 1 when KWin offers
 * no fake input. */

#include "fake-input-client-protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

static struct org_kde_kwin_fake_input* fake_input;

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static int print_clock;

static void key_down(uint32_t code) {
    if (print_clock) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        printf("%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        fflush(stdout);
        print_clock = 0;
    }
    org_kde_kwin_fake_input_keyboard_key(fake_input, code, 1);
}

static void keep(long ms) {
    struct timespec span = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&span, NULL);
}

int main(int argc, char** argv) {
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "wayland_input: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!fake_input) {
        fprintf(stderr, "wayland_input: the compositor offers no fake input\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "zandrell tests", "key presses of the tests");
    const uint32_t pressed = 1;
    const uint32_t released = 0;
    wl_display_roundtrip(display);
    const uint32_t left_button = 0x110; /* BTN_LEFT */
    for (int i = 1; i < argc; ++i) {
        const char* step = argv[i];
        int x, y;
        if (step[0] == '+') {
            key_down((uint32_t)atoi(step + 1));
        } else if (step[0] == '-') {
            org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)atoi(step + 1), released);
        } else if (strcmp(step, "clock") == 0) {
            print_clock = 1;
            continue;
        } else if (step[0] == '@') {
            wl_display_roundtrip(display);
            keep(atol(step + 1));
        } else if (sscanf(step, "click:%d,%d", &x, &y) == 2) {
            org_kde_kwin_fake_input_pointer_motion_absolute(fake_input, wl_fixed_from_int(x),
                                                            wl_fixed_from_int(y));
            wl_display_roundtrip(display);
            org_kde_kwin_fake_input_button(fake_input, left_button, pressed);
            org_kde_kwin_fake_input_button(fake_input, left_button, released);
        } else {
            const uint32_t code = (uint32_t)atoi(step);
            key_down(code);
            org_kde_kwin_fake_input_keyboard_key(fake_input, code, released);
        }
        wl_display_roundtrip(display);
    }
    /* The request "destroy" came with version 5 (KWin 6); version 4 has none. */
    wl_proxy_destroy((struct wl_proxy*)fake_input);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
