#include "global_hotkey_p.h"
#include "global_hotkey_texts.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QList>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// X11: each key is a passive grab on the root window, made on a connection of the keys' own
// to the X server that Qt uses, read by a thread of the keys' own: a press reaches the key's
// start-at-once handler straight from the socket, without waiting for Qt's event reader
// thread and the GUI thread's loop (the whole of what the launcher added to the time from key
// to compiler here), and every event then goes on to the GUI thread, which handles the rest
// (keyPressed, the keymap) as before. Keymap changes are followed on both
// streams: the core MappingNotify comes on every connection, XKB's keymap events on Qt's,
// which has asked for them. Where no such connection can be made, the keys are grabbed on
// Qt's connection and picked out of its stream by the same native event filter.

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

// The display number of the server behind Qt's connection when it is a local socket
// ("/tmp/.X11-unix/X<n>", in the file system or abstract); empty for any other kind.
QByteArray localDisplayOf(xcb_connection_t* connection) {
    sockaddr_un address{};
    socklen_t length = sizeof address;
    if (::getpeername(xcb_get_file_descriptor(connection), reinterpret_cast<sockaddr*>(&address),
                      &length) != 0 ||
        address.sun_family != AF_UNIX)
        return {};
    const std::size_t pathLength = length - offsetof(sockaddr_un, sun_path);
    QByteArray path(address.sun_path, static_cast<qsizetype>(pathLength));
    while (path.endsWith('\0'))
        path.chop(1);
    const qsizetype x = path.lastIndexOf("/X");
    const QByteArray number = x < 0 ? QByteArray() : path.mid(x + 2);
    if (number.isEmpty() ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    return ':' + number;
}

// A second connection to the server of Qt's, or null.
xcb_connection_t* ownConnectionTo(xcb_connection_t* qt) {
    const QByteArray display = localDisplayOf(qt);
    if (display.isEmpty())
        return nullptr;
    xcb_connection_t* own = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(own)) {
        xcb_disconnect(own);
        return nullptr;
    }
    return own;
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

// One passive grab: a keycode with one modifier state, on the root window of one screen.
struct Grab {
    xcb_window_t root = XCB_NONE;
    xcb_keycode_t keycode = 0;
    uint16_t modifiers = 0;

    bool operator==(const Grab&) const = default;
};

struct KeyState {
    GlobalHotkey* owner = nullptr;
    xcb_keysym_t keysym = 0;
    std::vector<Grab> grabs; // exactly what the server holds for this key on our behalf
    bool held = false;       // on every screen
    bool released = false;
    QString failure;
    // Auto-repeat sends release and press pairs with one timestamp while the key stays down.
    xcb_timestamp_t lastReleaseTime = 0;
    std::function<bool()> startAtOnce; // run on the reading thread; under the grabber's lock
};

// The one filter of the program: holds the grabs of all keys and raises their presses.
class KeyGrabber : public QAbstractNativeEventFilter,
                   public std::enable_shared_from_this<KeyGrabber> {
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

    explicit KeyGrabber(xcb_connection_t* qt) {
        if (!qt)
            return;
        ownConnection_ = ownConnectionTo(qt);
        connection_ = ownConnection_ ? ownConnection_ : qt;
        // The focus may be on any screen of the display, whichever one this program shows
        // its window on: the keys are held on the root of each.
        for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection_));
             screen.rem > 0; xcb_screen_next(&screen))
            roots_.push_back(screen.data->root);
        xkbEvent_ = xkbEventCode(connection_);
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
        if (reader_.joinable()) {
            stopping_ = true;
            wakeReader();
            reader_.join();
        }
        if (wakeReader_ >= 0)
            ::close(wakeReader_);
        if (ownConnection_)
            xcb_disconnect(ownConnection_); // the server lets go of its grabs
    }

    KeyGrabber(const KeyGrabber&) = delete;
    KeyGrabber& operator=(const KeyGrabber&) = delete;

    bool hasConnection() const { return connection_ != nullptr; }

    void hold(KeyState& key) {
        // The server would take a second grab of ours for the same key without complaint, and
        // the first release would end both.
        const std::lock_guard lock(keysLock_);
        const bool heldHere = std::any_of(keys_.begin(), keys_.end(), [&](const KeyState* other) {
            return other->keysym == key.keysym && !other->released;
        });
        keys_.push_back(&key);
        if (heldHere) {
            key.released = true; // for good: not grabbed again when the mapping changes
            key.failure = keyHeldAlreadyByThisProgram(key.owner->vkey());
            return;
        }
        grab(key, grabsWanted(key));
        startReader();
        wakeReader();
    }

    void release(KeyState& key) {
        const std::lock_guard lock(keysLock_);
        releaseHeld(key);
    }

    void forget(KeyState& key) {
        const std::lock_guard lock(keysLock_);
        releaseHeld(key);
        keys_.erase(std::remove(keys_.begin(), keys_.end(), &key), keys_.end());
    }

    void setStartAtOnce(KeyState& key, std::function<bool()> start) {
        const std::lock_guard lock(keysLock_);
        key.startAtOnce = std::move(start);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        return handle(static_cast<const xcb_generic_event_t*>(message), false);
    }

private:
    void releaseHeld(KeyState& key) {
        if (key.released)
            return;
        key.released = true;
        key.held = false;
        ungrab(key);
        xcb_flush(connection_);
    }

    // An event of either stream; true when it was one of the keys'. A press whose build the
    // reading thread started already raises nothing more.
    bool handle(const xcb_generic_event_t* event, bool startedAtOnce) {
        const uint8_t type = event->response_type & 0x7f;
        switch (type) {
        case XCB_KEY_PRESS:
            return onKeyPress(*reinterpret_cast<const xcb_key_press_event_t*>(event),
                              startedAtOnce);
        case XCB_KEY_RELEASE:
            return onKeyRelease(*reinterpret_cast<const xcb_key_release_event_t*>(event));
        case XCB_MAPPING_NOTIFY:
            if (reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request !=
                XCB_MAPPING_POINTER)
                followMappingChange();
            return false; // Qt updates its own keymap from it too
        default:
            // A client that uses XKB, as Qt does, hears of a whole new keymap (setxkbmap) only
            // through XKB's own events: no core MappingNotify comes then.
            if (xkbEvent_ != 0 && type == xkbEvent_ && isXkbKeymapChange(event))
                followMappingChange();
            return false;
        }
    }

    // The reading thread: every event of the own connection, from its socket or read while
    // the GUI thread waited for a reply there (those would not wake the socket again: the GUI
    // thread wakes this one after its requests). A press of a key with a start-at-once
    // handler runs it here; then each event goes on to the GUI thread.
    void readOwnEvents() {
        // The reading thread's own record of the releases, as the events come, for the
        // auto-repeat's pairs.
        std::array<xcb_timestamp_t, 256> lastRelease{};
        std::array<pollfd, 2> watched{
            {{xcb_get_file_descriptor(ownConnection_), POLLIN, 0}, {wakeReader_, POLLIN, 0}}};
        while (!stopping_) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(ownConnection_)) {
                const uint8_t type = event->response_type & 0x7f;
                const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
                bool startedAtOnce = false;
                if (type == XCB_KEY_RELEASE)
                    lastRelease[key->detail] = key->time;
                else if (type == XCB_KEY_PRESS && key->time != lastRelease[key->detail])
                    startedAtOnce = startAtOnce(*key);
                handOn(event, startedAtOnce);
            }
            if (xcb_connection_has_error(ownConnection_))
                return; // the server is gone; Qt ends the program
            if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR)
                return;
            if (watched[1].revents != 0) {
                std::uint64_t wakes = 0;
                (void)!::read(wakeReader_, &wakes, sizeof wakes);
            }
        }
    }

    bool startAtOnce(const xcb_key_press_event_t& event) {
        const std::lock_guard lock(keysLock_);
        const KeyState* key = keyFor(event);
        return key && key->startAtOnce && key->startAtOnce();
    }

    // To the GUI thread, which owns the event from then on.
    void handOn(xcb_generic_event_t* event, bool startedAtOnce) {
        const std::shared_ptr<xcb_generic_event_t> owned(event, std::free);
        const std::weak_ptr<KeyGrabber> self = weak_from_this();
        QMetaObject::invokeMethod(
            qGuiApp,
            [self, owned, startedAtOnce] {
                if (const std::shared_ptr<KeyGrabber> grabber = self.lock())
                    grabber->handle(owned.get(), startedAtOnce);
            },
            Qt::QueuedConnection);
    }

    // With the first key: the events reach the grabber through its shared pointer.
    void startReader() {
        if (!ownConnection_ || reader_.joinable())
            return;
        wakeReader_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeReader_ >= 0)
            reader_ = std::thread([this] { readOwnEvents(); });
    }

    void wakeReader() {
        if (wakeReader_ < 0)
            return;
        const std::uint64_t one = 1;
        (void)!::write(wakeReader_, &one, sizeof one);
    }

    // XKB's events share one code; the second byte tells them apart.
    static uint8_t xkbEventCode(xcb_connection_t* connection) {
        static constexpr char name[] = "XKEYBOARD";
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
            connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr);
        const uint8_t code = reply && reply->present ? reply->first_event : 0;
        std::free(reply);
        return code;
    }

    static bool isXkbKeymapChange(const xcb_generic_event_t* event) {
        constexpr uint8_t newKeyboardNotify = 0;
        constexpr uint8_t mapNotify = 1;
        const uint8_t xkbType = reinterpret_cast<const uint8_t*>(event)[1];
        return xkbType == newKeyboardNotify || xkbType == mapNotify;
    }

    KeyState* keyFor(const xcb_key_press_event_t& event) const {
        for (KeyState* key : keys_) {
            if (key->released)
                continue;
            const bool grabbed =
                std::any_of(key->grabs.begin(), key->grabs.end(), [&](const Grab& grab) {
                    return grab.root == event.event && grab.keycode == event.detail;
                });
            if (grabbed)
                return key;
        }
        return nullptr;
    }

    bool onKeyPress(const xcb_key_press_event_t& event, bool startedAtOnce) {
        KeyState* key = keyFor(event);
        if (!key)
            return false;
        if (event.time != key->lastReleaseTime && !startedAtOnce)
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

    // One change of the keymap comes as several events; the keys are looked up again once
    // they have all been read.
    void followMappingChange() {
        if (regrabPending_)
            return;
        regrabPending_ = true;
        std::weak_ptr<KeyGrabber> self = weak_from_this();
        QMetaObject::invokeMethod(
            qGuiApp,
            [self] {
                if (const std::shared_ptr<KeyGrabber> grabber = self.lock())
                    grabber->regrabAll();
            },
            Qt::QueuedConnection);
    }

    // Each key is looked up in the current keymap; a key whose keycodes or lock modifiers
    // moved lets go of exactly what it held and is grabbed where it is now. All are let go
    // before any is grabbed: a key may have moved onto another one's old keycode.
    void regrabAll() {
        const std::lock_guard lock(keysLock_);
        regrabPending_ = false;
        xcb_key_symbols_free(symbols_);
        symbols_ = xcb_key_symbols_alloc(connection_);
        readLockMasks();
        std::vector<std::pair<KeyState*, std::vector<Grab>>> moved;
        for (KeyState* key : keys_) {
            if (key->released)
                continue;
            std::vector<Grab> wanted = grabsWanted(*key);
            if (key->held && wanted == key->grabs)
                continue;
            ungrab(*key);
            moved.emplace_back(key, std::move(wanted));
        }
        for (auto& [key, wanted] : moved)
            grab(*key, wanted);
        xcb_flush(connection_);
        wakeReader();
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

    // Every keycode that gives the key now, with every lock combination, on every screen.
    std::vector<Grab> grabsWanted(const KeyState& key) const {
        std::vector<Grab> wanted;
        for (const xcb_window_t root : roots_)
            for (const xcb_keycode_t code : keycodesFor(symbols_, key.keysym))
                for (const uint16_t modifiers : lockCombinations_)
                    wanted.push_back({root, code, modifiers});
        return wanted;
    }

    // Checked grabs: the server's answer (BadAccess when another client holds the key) is
    // known before this returns. On a screen where one combination fails, the key is given
    // back: half a key would start the compiler only in some lock states.
    void grab(KeyState& key, const std::vector<Grab>& wanted) {
        key.held = false;
        key.grabs.clear();
        if (wanted.empty()) {
            key.failure = keyNotOnThisKeyboard(key.owner->vkey());
            return;
        }
        std::vector<xcb_void_cookie_t> cookies;
        for (const Grab& grab : wanted)
            cookies.push_back(xcb_grab_key_checked(connection_, 0, grab.root, grab.modifiers,
                                                   grab.keycode, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
        std::vector<uint8_t> screenErrors(roots_.size(), 0);
        std::vector<Grab> made;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            uint8_t& screenError = screenErrors[screenOf(wanted[i].root)];
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookies[i])) {
                if (screenError == 0 || error->error_code == errorBadAccess)
                    screenError = error->error_code;
                std::free(error);
            } else {
                made.push_back(wanted[i]);
            }
        }
        for (const Grab& grab : made) {
            if (screenErrors[screenOf(grab.root)] == 0)
                key.grabs.push_back(grab);
            else
                xcb_ungrab_key(connection_, grab.keycode, grab.root, grab.modifiers);
        }
        key.failure = failureOn(key, screenErrors);
        key.held = key.failure.isEmpty();
    }

    // What the user is told when the key could not be held on some screen.
    static QString failureOn(const KeyState& key, const std::vector<uint8_t>& screenErrors) {
        QList<int> screens;
        uint8_t firstError = 0;
        for (std::size_t screen = 0; screen < screenErrors.size(); ++screen) {
            if (screenErrors[screen] == 0)
                continue;
            screens << int(screen);
            if (firstError == 0 || screenErrors[screen] == errorBadAccess)
                firstError = screenErrors[screen];
        }
        const int vkey = key.owner->vkey();
        if (screens.isEmpty())
            return {};
        if (std::size_t(screens.size()) == screenErrors.size())
            return firstError == errorBadAccess ? keyTakenByAnotherProgram(vkey)
                                                : keyNotHeldX11Error(vkey, firstError);
        return firstError == errorBadAccess
                   ? keyTakenOnScreens(vkey, screens)
                   : keyNotHeldX11ErrorOnScreens(vkey, screens, firstError);
    }

    std::size_t screenOf(xcb_window_t root) const {
        return static_cast<std::size_t>(std::find(roots_.begin(), roots_.end(), root) -
                                        roots_.begin());
    }

    // Letting go of a grab that another client holds would leave that grab alone, but only
    // the grabs made here are let go.
    void ungrab(KeyState& key) {
        for (const Grab& grab : key.grabs)
            xcb_ungrab_key(connection_, grab.keycode, grab.root, grab.modifiers);
        key.grabs.clear();
        key.held = false;
    }

    xcb_connection_t* connection_ = nullptr;    // where the keys are grabbed
    xcb_connection_t* ownConnection_ = nullptr; // that connection when it is not Qt's
    std::thread reader_;                        // reads the own connection
    int wakeReader_ = -1;
    std::atomic<bool> stopping_ = false;
    // Guards keys_ and what the reading thread reads of each key (its grabs, whether it is
    // released, its start-at-once handler) while the GUI thread changes them.
    std::mutex keysLock_;
    std::vector<xcb_window_t> roots_;
    uint8_t xkbEvent_ = 0;
    xcb_key_symbols_t* symbols_ = nullptr;
    std::vector<uint16_t> lockCombinations_;
    std::vector<KeyState*> keys_;
    bool regrabPending_ = false;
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

    void setStartAtOnce(std::function<bool()> start) override {
        if (grabber->hasConnection())
            grabber->setStartAtOnce(key, std::move(start));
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
