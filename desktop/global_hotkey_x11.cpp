#include "global_hotkey_p.h"
#include "global_hotkey_texts.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

// X11: each key is a passive grab on the root window, made on Qt's own connection so that
// the key events arrive in Qt's event stream, where one native event filter picks them out.

namespace {

constexpr xcb_keysym_t keysymF1 = 0xffbe;
constexpr xcb_keysym_t keysymNumLock = 0xff7f;
constexpr xcb_keysym_t keysymScrollLock = 0xff14;
constexpr uint8_t errorBadAccess = 10;

xcb_connection_t* qtConnection() {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The offscreen platform answers with an interface whose connection is null.
    return x11 ? x11->connection() : nullptr;
}

bool isWaylandSession() {
    return qgetenv("XDG_SESSION_TYPE") == "wayland" ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

xcb_keysym_t keysymFor(int vkey) {
    if (vkey >= 0x70 && vkey <= 0x87) // F1 to F24
        return keysymF1 + static_cast<xcb_keysym_t>(vkey - 0x70);
    if (vkey >= '0' && vkey <= '9')
        return static_cast<xcb_keysym_t>(vkey);
    if (vkey >= 'A' && vkey <= 'Z') // the keysyms of the unshifted letters
        return static_cast<xcb_keysym_t>(vkey - 'A' + 'a');
    return 0;
}

// The keycodes that produce `keysym`; xcb hands back a malloc'ed list ended by 0.
std::vector<xcb_keycode_t> keycodesFor(xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
    std::vector<xcb_keycode_t> result;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    for (xcb_keycode_t* code = codes; code && *code != 0; ++code)
        result.push_back(*code);
    std::free(codes);
    return result;
}

struct KeyState {
    GlobalHotkey* owner = nullptr;
    xcb_keysym_t keysym = 0;
    std::vector<xcb_keycode_t> keycodes; // grabbed with every lock combination
    bool held = false;
    bool released = false;
    QString failure;
    // Auto-repeat sends release and press pairs with one timestamp while the key stays down.
    xcb_timestamp_t lastReleaseTime = 0;
};

// The one filter of the program: holds the grabs of all keys and raises their presses.
class KeyGrabber : public QAbstractNativeEventFilter {
public:
    static std::shared_ptr<KeyGrabber> shared() {
        static std::weak_ptr<KeyGrabber> instance;
        std::shared_ptr<KeyGrabber> grabber = instance.lock();
        if (!grabber) {
            grabber = std::make_shared<KeyGrabber>(qtConnection());
            instance = grabber;
        }
        return grabber;
    }

    explicit KeyGrabber(xcb_connection_t* connection)
        : connection_(connection) {
        if (!connection_)
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        symbols_ = xcb_key_symbols_alloc(connection_);
        readLockMasks();
        qGuiApp->installNativeEventFilter(this);
    }

    ~KeyGrabber() override {
        if (!connection_)
            return;
        if (qGuiApp)
            qGuiApp->removeNativeEventFilter(this);
        xcb_key_symbols_free(symbols_);
    }

    KeyGrabber(const KeyGrabber&) = delete;
    KeyGrabber& operator=(const KeyGrabber&) = delete;

    bool hasConnection() const { return connection_ != nullptr; }

    void hold(KeyState& key) {
        // The server would take a second grab of ours for the same key without complaint, and
        // the first release would end both.
        const bool heldHere = std::any_of(keys_.begin(), keys_.end(), [&](const KeyState* other) {
            return other->keysym == key.keysym && !other->released;
        });
        keys_.push_back(&key);
        if (heldHere) {
            key.released = true; // for good: not grabbed again when the mapping changes
            key.failure = keyHeldAlreadyByThisProgram(key.owner->vkey());
            return;
        }
        grab(key);
    }

    void release(KeyState& key) {
        if (key.released)
            return;
        key.released = true;
        ungrab(key);
        xcb_flush(connection_);
    }

    void forget(KeyState& key) {
        release(key);
        keys_.erase(std::remove(keys_.begin(), keys_.end(), &key), keys_.end());
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS:
            return onKeyPress(*reinterpret_cast<const xcb_key_press_event_t*>(event));
        case XCB_KEY_RELEASE:
            return onKeyRelease(*reinterpret_cast<const xcb_key_release_event_t*>(event));
        case XCB_MAPPING_NOTIFY:
            onMappingNotify(
                *reinterpret_cast<xcb_mapping_notify_event_t*>(const_cast<void*>(message)));
            return false; // Qt updates its own keymap from it too
        default:
            return false;
        }
    }

private:
    KeyState* keyFor(const xcb_key_press_event_t& event) const {
        if (event.event != root_)
            return nullptr;
        for (KeyState* key : keys_) {
            if (key->held && !key->released &&
                std::find(key->keycodes.begin(), key->keycodes.end(), event.detail) !=
                    key->keycodes.end())
                return key;
        }
        return nullptr;
    }

    bool onKeyPress(const xcb_key_press_event_t& event) {
        KeyState* key = keyFor(event);
        if (!key)
            return false;
        if (event.time != key->lastReleaseTime)
            emit key->owner->keyPressed(); // the handler may end the program: touch nothing after
        return true;
    }

    bool onKeyRelease(const xcb_key_release_event_t& event) {
        KeyState* key = keyFor(event);
        if (!key)
            return false;
        key->lastReleaseTime = event.time;
        return true;
    }

    void onMappingNotify(xcb_mapping_notify_event_t& event) {
        if (event.request == XCB_MAPPING_POINTER)
            return;
        // The old grabs go with the old keycodes and lock masks, the new ones with the new.
        for (const KeyState* key : keys_)
            if (!key->released)
                ungrab(*key);
        xcb_refresh_keyboard_mapping(symbols_, &event);
        readLockMasks();
        for (KeyState* key : keys_)
            if (!key->released)
                grab(*key);
    }

    // CapsLock is always the Lock modifier; NumLock and ScrollLock sit wherever the server's
    // modifier map puts them. A grab matches one exact modifier state, so every combination
    // of the three is grabbed.
    void readLockMasks() {
        uint16_t numLock = 0;
        uint16_t scrollLock = 0;
        const std::vector<xcb_keycode_t> numLockCodes = keycodesFor(symbols_, keysymNumLock);
        const std::vector<xcb_keycode_t> scrollLockCodes = keycodesFor(symbols_, keysymScrollLock);
        const auto contains = [](const std::vector<xcb_keycode_t>& codes, xcb_keycode_t code) {
            return code != 0 && std::find(codes.begin(), codes.end(), code) != codes.end();
        };
        xcb_get_modifier_mapping_reply_t* reply = xcb_get_modifier_mapping_reply(
            connection_, xcb_get_modifier_mapping(connection_), nullptr);
        if (reply) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
            const int perModifier = reply->keycodes_per_modifier;
            for (int modifier = 0; modifier < 8; ++modifier) {
                for (int i = 0; i < perModifier; ++i) {
                    const xcb_keycode_t code = codes[modifier * perModifier + i];
                    if (contains(numLockCodes, code))
                        numLock |= static_cast<uint16_t>(1u << modifier);
                    if (contains(scrollLockCodes, code))
                        scrollLock |= static_cast<uint16_t>(1u << modifier);
                }
            }
            std::free(reply);
        }
        lockCombinations_.clear();
        for (const uint16_t caps : {uint16_t{0}, uint16_t{XCB_MOD_MASK_LOCK}})
            for (const uint16_t num : {uint16_t{0}, numLock})
                for (const uint16_t scroll : {uint16_t{0}, scrollLock})
                    lockCombinations_.push_back(static_cast<uint16_t>(caps | num | scroll));
        std::sort(lockCombinations_.begin(), lockCombinations_.end());
        lockCombinations_.erase(std::unique(lockCombinations_.begin(), lockCombinations_.end()),
                                lockCombinations_.end());
    }

    // Checked grabs: the server's answer (BadAccess when another client holds the key) is
    // known before this returns.
    void grab(KeyState& key) {
        key.held = false;
        key.keycodes = keycodesFor(symbols_, key.keysym);
        if (key.keycodes.empty()) {
            key.failure = keyNotOnThisKeyboard(key.owner->vkey());
            return;
        }
        std::vector<xcb_void_cookie_t> cookies;
        for (const xcb_keycode_t code : key.keycodes)
            for (const uint16_t modifiers : lockCombinations_)
                cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, modifiers, code,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        uint8_t firstError = 0;
        for (const xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                if (firstError == 0 || error->error_code == errorBadAccess)
                    firstError = error->error_code;
                std::free(error);
            }
        }
        if (firstError == 0) {
            key.held = true;
            key.failure.clear();
            return;
        }
        // Half a key would start the compiler only in some lock states: give it all back.
        ungrab(key);
        key.failure = firstError == errorBadAccess
                          ? keyTakenByAnotherProgram(key.owner->vkey())
                          : keyNotHeldX11Error(key.owner->vkey(), firstError);
    }

    // Ungrabbing a combination that another client holds leaves that grab alone.
    void ungrab(const KeyState& key) {
        for (const xcb_keycode_t code : key.keycodes)
            for (const uint16_t modifiers : lockCombinations_)
                xcb_ungrab_key(connection_, code, root_, modifiers);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_key_symbols_t* symbols_ = nullptr;
    std::vector<uint16_t> lockCombinations_;
    std::vector<KeyState*> keys_;
};

class X11Hotkey : public GlobalHotkey::Backend {
public:
    explicit X11Hotkey(GlobalHotkey& owner) {
        key.owner = &owner;
        key.keysym = keysymFor(owner.vkey());
        if (!grabber->hasConnection()) {
            key.failure = x11HotkeyProblem();
            return;
        }
        if (key.keysym == 0) {
            key.failure = keyCannotBeHeldOnX11(owner.vkey());
            return;
        }
        grabber->hold(key);
    }

    ~X11Hotkey() override {
        if (grabber->hasConnection())
            grabber->forget(key);
    }

    bool isHeld() const override { return key.held && !key.released; }

    QString failure() const override { return key.failure; }

    void release() override {
        if (grabber->hasConnection())
            grabber->release(key);
    }

private:
    std::shared_ptr<KeyGrabber> grabber = KeyGrabber::shared();
    KeyState key;
};

} // namespace

bool hasX11Connection() {
    return qtConnection() != nullptr;
}

std::unique_ptr<GlobalHotkey::Backend> makeX11HotkeyBackend(GlobalHotkey& owner) {
    return std::make_unique<X11Hotkey>(owner);
}

QString x11HotkeyProblem() {
    if (!qtConnection()) {
        if (isWaylandSession())
            return noKeysInWaylandSession();
        return noX11Display(QGuiApplication::platformName());
    }
    if (isWaylandSession())
        return x11KeysOnlyWhileX11HasFocus();
    return {};
}
