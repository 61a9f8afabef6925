#include "app_identity.h"
#include "global_hotkey_p.h"
#include "global_hotkey_texts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// The desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts, version 1):
// one portal session holds all keys of the program. The desktop, not the program, decides
// which key starts what: the program asks for F5, F6 and F7 and believes the desktop's answer.
// Everything is driven by the portal's signals on the GUI thread.
// Before its first request the program tells the portal its app id (the host Registry of
// xdg-desktop-portal 1.19 and later), which desktops such as GNOME need to give it any key.

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString registryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");
// Fixed, so that the desktop keeps the user's choice of keys from one run to the next.
const QString sessionToken = QStringLiteral("zandrell");

// One entry of the portal's a(sa{sv}) lists of shortcuts.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    Q_UNUSED(registered);
}

QList<PortalShortcut> shortcutsIn(const QVariant& value) {
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QList<PortalShortcut>>(value.value<QDBusArgument>());
    return value.value<QList<PortalShortcut>>();
}

// The key in a desktop's description of a trigger: Plasma says "F5", GNOME 48 "Press F5".
QString triggerKey(const QString& description) {
    const QString trimmed = description.trimmed();
    const QLatin1String press("Press ");
    return trimmed.startsWith(press) ? trimmed.mid(press.size()).trimmed() : trimmed;
}

// A D-Bus error that means the portal has no such method at all, as an older one has not.
bool isMissingMethod(const QString& errorName) {
    return errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown");
}

// Handles come as object paths, and from some desktops (Plasma 5.27) as strings.
QString handleIn(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

struct PortalKey {
    GlobalHotkey* owner = nullptr;
    bool released = false;
    bool bound = false;
    bool down = false; // between Activated and Deactivated: a held key starts one action
    QString trigger;
    QString failure;
};

// The portal's answer to one request: its Response, or the error of the call itself.
struct PortalAnswer {
    uint response = 2;
    QVariantMap results;
    QString error; // set when the call failed before any Response
    QString errorName;
};

// One request in flight: listens for its Response at the path the portal will use.
class PortalRequest : public QObject {
    Q_OBJECT

public:
    PortalRequest(QDBusConnection bus, std::function<void(const PortalAnswer&)> onAnswer,
                  QObject* parent)
        : QObject(parent)
        , bus_(std::move(bus))
        , onAnswer_(std::move(onAnswer)) {}

    void listenAt(const QString& path) {
        if (path == path_)
            return;
        stopListening();
        path_ = path;
        bus_.connect(QString(), path_, requestInterface, QStringLiteral("Response"), this,
                     SLOT(onResponse(uint, QVariantMap)));
    }

    void fail(const QDBusError& error) {
        PortalAnswer answer;
        answer.error = error.message().isEmpty() ? error.name() : error.message();
        answer.errorName = error.name();
        finish(answer);
    }

private slots:
    void onResponse(uint response, const QVariantMap& results) {
        PortalAnswer answer;
        answer.response = response;
        answer.results = results;
        finish(answer);
    }

private:
    void stopListening() {
        if (!path_.isEmpty())
            bus_.disconnect(QString(), path_, requestInterface, QStringLiteral("Response"), this,
                            SLOT(onResponse(uint, QVariantMap)));
    }

    void finish(const PortalAnswer& answer) {
        if (done_)
            return;
        done_ = true;
        stopListening();
        deleteLater();
        onAnswer_(answer);
    }

    QDBusConnection bus_;
    QString path_;
    bool done_ = false;
    std::function<void(const PortalAnswer&)> onAnswer_;
};

// The program's one portal session, shared by all its keys.
class PortalSession : public QObject {
    Q_OBJECT

public:
    static std::shared_ptr<PortalSession> shared() {
        static std::weak_ptr<PortalSession> instance;
        std::shared_ptr<PortalSession> session = instance.lock();
        if (!session) {
            session = std::make_shared<PortalSession>();
            instance = session;
        }
        return session;
    }

    PortalSession()
        : bus_(QDBusConnection::sessionBus()) {
        registerTypes();
        askingTimer_.setSingleShot(true);
        askingTimer_.setInterval(1000);
        connect(&askingTimer_, &QTimer::timeout, this, [this] { onAskingUser(); });
        for (const char* signal : {"Activated", "Deactivated", "ShortcutsChanged"}) {
            const QByteArray slot = QByteArray("1on") + signal + "(QDBusMessage)";
            bus_.connect(QString(), portalPath, shortcutsInterface, QString::fromLatin1(signal),
                         this, slot.constData());
        }
        auto* watcher = new QDBusServiceWatcher(portalService, bus_,
                                                QDBusServiceWatcher::WatchForUnregistration, this);
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
            session_.clear();
            failAll(desktopEndedShortcuts());
        });
    }

    ~PortalSession() override { closeSession(); }

    PortalSession(const PortalSession&) = delete;
    PortalSession& operator=(const PortalSession&) = delete;

    void hold(PortalKey& key) {
        keys_.push_back(&key);
        switch (state_) {
        case State::Idle:
            scheduleStart();
            break;
        case State::Scheduled:
            break;
        case State::Creating:
        case State::Binding:
            restartWanted_ = true; // once the desktop has answered
            break;
        case State::Bound:
        case State::Failed:
            restart();
            break;
        }
    }

    // A portal session cannot give back one shortcut: a released key is ignored from then on,
    // and the session closes with the last one.
    void release(PortalKey& key) {
        if (key.released)
            return;
        key.released = true;
        key.bound = false;
        if (liveKeys().empty()) {
            closeSession();
            state_ = State::Idle;
        }
    }

    void forget(PortalKey& key) {
        release(key);
        keys_.erase(std::remove(keys_.begin(), keys_.end(), &key), keys_.end());
    }

private slots:
    void onActivated(const QDBusMessage& message) {
        PortalKey* key = keyFor(message);
        if (!key || key->down)
            return;
        key->down = true;
        emit key->owner->keyPressed(); // the handler may end the program: touch nothing after
    }

    void onDeactivated(const QDBusMessage& message) {
        if (PortalKey* key = keyFor(message))
            key->down = false;
    }

    // The user gave a shortcut another key (or none) in the desktop's settings.
    void onShortcutsChanged(const QDBusMessage& message) {
        const QVariantList arguments = message.arguments();
        if (session_.isEmpty() || arguments.size() < 2 || handleIn(arguments[0]) != session_)
            return;
        apply(shortcutsIn(arguments[1]));
    }

private:
    enum class State { Idle, Scheduled, Creating, Binding, Bound, Failed };

    std::vector<PortalKey*> liveKeys() const {
        std::vector<PortalKey*> result;
        std::copy_if(keys_.begin(), keys_.end(), std::back_inserter(result),
                     [](const PortalKey* key) { return !key->released; });
        return result;
    }

    PortalKey* keyFor(const QDBusMessage& message) const {
        const QVariantList arguments = message.arguments();
        if (session_.isEmpty() || arguments.size() < 2 || handleIn(arguments[0]) != session_)
            return nullptr;
        const QString id = arguments[1].toString();
        for (PortalKey* key : keys_)
            if (!key->released && key->owner->name() == id)
                return key;
        return nullptr;
    }

    QList<PortalShortcut> wantedShortcuts() const {
        QList<PortalShortcut> result;
        for (const PortalKey* key : liveKeys())
            result.append({key->owner->name(),
                           {{QStringLiteral("description"), key->owner->description()},
                            {QStringLiteral("preferred_trigger"),
                             GlobalHotkey::keyName(key->owner->vkey())}}});
        return result;
    }

    // All keys are known once the event loop runs: they are asked for in one request.
    void scheduleStart() {
        state_ = State::Scheduled;
        QMetaObject::invokeMethod(this, &PortalSession::start, Qt::QueuedConnection);
    }

    void restart() {
        closeSession();
        restartWanted_ = false;
        scheduleStart();
    }

    void start() {
        if (state_ != State::Scheduled)
            return;
        if (liveKeys().empty()) {
            state_ = State::Idle;
            return;
        }
        state_ = State::Creating;
        if (!registered_) {
            registerAppId();
            return;
        }
        createSession();
    }

    // The portal takes the app id only as the connection's first call to it. A portal older
    // than 1.19 has no Registry: its desktops go without the id. Where the id is refused (no
    // desktop entry installed under it), the keys are still asked for: some desktops give
    // them without it, and for the others the failure says what is missing.
    void registerAppId() {
        registered_ = true;
        QDBusMessage message = QDBusMessage::createMethodCall(
            portalService, portalPath, registryInterface, QStringLiteral("Register"));
        message << QString::fromLatin1(appId) << QVariantMap();
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    const QDBusMessage reply = call->reply();
                    if (reply.type() == QDBusMessage::ErrorMessage &&
                        !isMissingMethod(reply.errorName()))
                        registryRefusal_ = reply.errorMessage().isEmpty() ? reply.errorName()
                                                                          : reply.errorMessage();
                    if (state_ == State::Creating)
                        createSession();
                });
    }

    void createSession() {
        if (liveKeys().empty()) {
            state_ = State::Idle;
            return;
        }
        // Plasma 5.27 binds only the shortcuts passed here, a name outside the standard;
        // other desktops take them from BindShortcuts. Both get the list.
        request(QStringLiteral("CreateSession"), {},
                {{QStringLiteral("session_handle_token"), sessionToken},
                 {QStringLiteral("shortcuts"), QVariant::fromValue(wantedShortcuts())}},
                [this](const PortalAnswer& answer) { onCreated(answer); });
    }

    void onCreated(const PortalAnswer& answer) {
        if (!succeeded(answer))
            return;
        session_ = handleIn(answer.results.value(QStringLiteral("session_handle")));
        bus_.connect(QString(), session_, sessionInterface, QStringLiteral("Closed"), this,
                     SLOT(onSessionClosed()));
        if (liveKeys().empty()) {
            closeSession();
            state_ = State::Idle;
            return;
        }
        if (restartWanted_) {
            restart();
            return;
        }
        state_ = State::Binding;
        request(QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(session_)),
                 QVariant::fromValue(wantedShortcuts()), QString()},
                {}, [this](const PortalAnswer& bound) { onBound(bound); });
        // An answer that is not there at once waits for the user: GNOME asks in a dialog
        // before it gives a program its first keys.
        askingTimer_.start();
    }

    void onBound(const PortalAnswer& answer) {
        askingTimer_.stop();
        // The shortcuts the answer carries are bound, whatever its code: GNOME 48 answers 2
        // with the keys it has bound.
        const QList<PortalShortcut> shortcuts =
            shortcutsIn(answer.results.value(QStringLiteral("shortcuts")));
        if ((shortcuts.isEmpty() || !answer.error.isEmpty()) && !succeeded(answer))
            return;
        state_ = State::Bound;
        if (restartWanted_) {
            restart();
            return;
        }
        apply(shortcuts);
    }

    void onAskingUser() {
        if (state_ == State::Binding)
            failAll(desktopAsksUserForShortcuts());
    }

    Q_SLOT void onSessionClosed() {
        session_.clear();
        state_ = State::Failed;
        failAll(desktopEndedShortcuts());
    }

    bool succeeded(const PortalAnswer& answer) {
        if (answer.error.isEmpty() && answer.response == 0)
            return true;
        state_ = State::Failed;
        restartWanted_ = false;
        closeSession();
        if (isMissingMethod(answer.errorName))
            failAll(x11HotkeyProblem()); // a portal without global shortcuts: as without one
        else if (!registryRefusal_.isEmpty() && answer.response != 1)
            failAll(desktopDoesNotKnowProgram(registryRefusal_));
        else if (!answer.error.isEmpty())
            failAll(desktopShortcutsError(answer.error));
        else
            failAll(desktopRefusedShortcuts(answer.response));
        return false;
    }

    // The desktop's list is the truth: a key it leaves out, or gives no trigger, is not held.
    void apply(const QList<PortalShortcut>& shortcuts) {
        for (PortalKey* key : liveKeys()) {
            const auto entry = std::find_if(
                shortcuts.begin(), shortcuts.end(),
                [&](const PortalShortcut& shortcut) { return shortcut.id == key->owner->name(); });
            const QString trigger =
                entry == shortcuts.end()
                    ? QString()
                    : triggerKey(entry->properties.value(QStringLiteral("trigger_description"))
                                     .toString());
            const bool bound = !trigger.isEmpty();
            const QString failure =
                bound ? QString()
                      : keyNotBoundByDesktop(key->owner->vkey(), key->owner->description());
            if (bound == key->bound && trigger == key->trigger && failure == key->failure)
                continue;
            key->bound = bound;
            key->trigger = trigger;
            key->failure = failure;
            emit key->owner->stateChanged();
        }
    }

    void failAll(const QString& failure) {
        for (PortalKey* key : liveKeys()) {
            if (!key->bound && key->failure == failure)
                continue;
            key->bound = false;
            key->down = false;
            key->trigger.clear();
            key->failure = failure;
            emit key->owner->stateChanged();
        }
    }

    // Subscribes to the Response at the path the portal will use before asking, so that an
    // answer that comes at once is not missed.
    void request(const QString& method, QVariantList arguments, QVariantMap options,
                 std::function<void(const PortalAnswer&)> onAnswer) {
        static int requestCount = 0; // tokens stay unique for the whole run
        const QString token = QStringLiteral("zandrell%1").arg(++requestCount);
        QString sender = bus_.baseService().mid(1);
        sender.replace(u'.', u'_');
        auto* pending = new PortalRequest(bus_, std::move(onAnswer), this);
        pending->listenAt(QStringLiteral("%1/request/%2/%3").arg(portalPath, sender, token));

        options.insert(QStringLiteral("handle_token"), token);
        QDBusMessage message =
            QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface, method);
        message.setArguments(arguments << options);
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), pending);
        connect(watcher, &QDBusPendingCallWatcher::finished, pending,
                [pending](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    const QDBusMessage reply = call->reply();
                    if (reply.type() == QDBusMessage::ErrorMessage)
                        pending->fail(QDBusError(reply));
                    else if (!reply.arguments().isEmpty()) // an older portal's own path
                        pending->listenAt(handleIn(reply.arguments().constFirst()));
                });
    }

    // Waits for the answer: at shutdown the process ends right after, and the request must
    // have left by then. The portal also closes the session when the program leaves the bus.
    void closeSession() {
        if (session_.isEmpty())
            return;
        bus_.disconnect(QString(), session_, sessionInterface, QStringLiteral("Closed"), this,
                        SLOT(onSessionClosed()));
        bus_.call(QDBusMessage::createMethodCall(portalService, session_, sessionInterface,
                                                 QStringLiteral("Close")),
                  QDBus::Block, 2000);
        session_.clear();
    }

    QDBusConnection bus_;
    std::vector<PortalKey*> keys_;
    State state_ = State::Idle;
    bool restartWanted_ = false;
    QString session_;
    bool registered_ = false; // the app id is told once per connection, before all else
    QString registryRefusal_; // the portal's reason when it did not take the app id
    QTimer askingTimer_;
};

class PortalHotkey : public GlobalHotkey::Backend {
public:
    explicit PortalHotkey(GlobalHotkey& owner) {
        key_.owner = &owner;
        session_->hold(key_);
    }

    ~PortalHotkey() override { session_->forget(key_); }

    bool isHeld() const override { return key_.bound && !key_.released; }
    QString failure() const override { return key_.failure; }
    QString desktopTrigger() const override { return isHeld() ? key_.trigger : QString(); }
    void release() override { session_->release(key_); }

private:
    std::shared_ptr<PortalSession> session_ = PortalSession::shared();
    PortalKey key_;
};

} // namespace

bool sessionBusOffersPortal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface* daemon = bus.interface();
    return daemon->isServiceRegistered(portalService) ||
           daemon->activatableServiceNames().value().contains(portalService);
}

std::unique_ptr<GlobalHotkey::Backend> makePortalHotkeyBackend(GlobalHotkey& owner) {
    return std::make_unique<PortalHotkey>(owner);
}

#include "global_hotkey_portal.moc"
