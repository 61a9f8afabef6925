// A desktop portal of the tests' own, for what a real desktop cannot be made to do on demand:
// org.freedesktop.portal.GlobalShortcuts (version 1) on the session bus, which binds the
// shortcuts the way it is told, answers each request before the call itself returns (so a
// client that listens too late misses the answer), and records what it was asked.
//   own_portal MODE
// MODE: "plasma" binds only the shortcuts of CreateSession's `shortcuts` option and hands out
// the session as a string (as Plasma 5.27 does); "standard" binds only BindShortcuts' list;
// "leave-out:ID" binds as "standard" but not ID; "trigger:ID=KEY" gives ID the key KEY;
// "cancel-create", "fail-create", "cancel-bind", "fail-bind" answer that request with 1
// (cancelled) or 2 (failed); "no-shortcuts" has no GlobalShortcuts interface at all.
// As GNOME 48 with xdg-desktop-portal 1.20: "gnome48" takes the app id in the host Registry
// (Register, as the connection's first call, else refused), binds BindShortcuts' list,
// describes each key as "Press F5" and answers 2 all the same; "gnome48-no-entry" refuses the
// app id as a portal does that finds no desktop entry for it, and binds nothing; "ask" binds
// as "standard" but answers BindShortcuts only when told to (Answer()), as a desktop does that
// asks its user first. Without these modes the portal has no Registry, as before 1.19.
// The tests drive it on org.zandrell.OwnPortal at /control: Activate(id), Deactivate(id),
// ChangeShortcuts(ids and keys "run=F9,exe="), CloseSession(), Answer(), Calls() (what it was
// asked, one line each).

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>

#include <cstdio>

struct Shortcut {
    QString id;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(Shortcut)

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString registryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");

QList<Shortcut> shortcutsIn(const QVariant& value) {
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QList<Shortcut>>(value.value<QDBusArgument>());
    return value.value<QList<Shortcut>>();
}

QString describe(const QList<Shortcut>& shortcuts) {
    QStringList items;
    for (const Shortcut& shortcut : shortcuts)
        items << shortcut.id + u':' +
                     shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
    return items.join(u',');
}

class OwnPortal : public QDBusVirtualObject {
public:
    OwnPortal(const QString& mode, QDBusConnection bus)
        : mode_(mode)
        , bus_(bus) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        const QString member = message.member();
        if (message.path() == QLatin1String("/control"))
            return control(message);
        if (message.interface() == QLatin1String("org.freedesktop.portal.Session") &&
            member == QLatin1String("Close")) {
            calls_ << QStringLiteral("Close ") + message.path();
            if (message.path() == session_)
                session_.clear();
            bus_.send(message.createReply());
            return true;
        }
        if (message.interface() == registryInterface &&
            mode_.startsWith(QLatin1String("gnome48"))) {
            registerApp(message);
            return true;
        }
        if (message.interface() != shortcutsInterface || mode_ == QLatin1String("no-shortcuts")) {
            // As a portal without global shortcuts answers.
            bus_.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                QStringLiteral("No such interface \"%1\"").arg(message.interface())));
            return true;
        }
        if (member == QLatin1String("CreateSession"))
            createSession(message);
        else if (member == QLatin1String("BindShortcuts"))
            bindShortcuts(message);
        else
            return false;
        return true;
    }

private:
    // Answers on the request's path, then returns the path: the answer comes first.
    void answer(const QDBusMessage& call, const QVariantMap& options, uint response,
                const QVariantMap& results) {
        QString sender = call.service().mid(1);
        sender.replace(u'.', u'_');
        const QString path =
            QStringLiteral("%1/request/%2/%3")
                .arg(portalPath, sender, options.value(QStringLiteral("handle_token")).toString());
        QDBusMessage signal = QDBusMessage::createSignal(
            path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << response << results;
        bus_.send(signal);
        bus_.send(call.createReply(QVariant::fromValue(QDBusObjectPath(path))));
    }

    QList<Shortcut> bind(const QList<Shortcut>& wanted) {
        QList<Shortcut> result;
        for (const Shortcut& shortcut : wanted) {
            if (mode_ == QLatin1String("leave-out:") + shortcut.id)
                continue;
            QString trigger =
                shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
            if (mode_.startsWith(QLatin1String("trigger:") + shortcut.id + u'='))
                trigger = mode_.section(u'=', 1);
            if (mode_ == QLatin1String("gnome48"))
                trigger = QStringLiteral("Press ") + trigger;
            result.append({shortcut.id,
                           {{QStringLiteral("description"),
                             shortcut.properties.value(QStringLiteral("description"))},
                            {QStringLiteral("trigger_description"), trigger}}});
        }
        bound_ = result;
        return result;
    }

    void registerApp(const QDBusMessage& call) {
        calls_ << QStringLiteral("Register ") + call.arguments().value(0).toString();
        if (calls_.size() > 1)
            bus_.send(call.createErrorReply(
                QStringLiteral("org.freedesktop.portal.Error.Failed"),
                QStringLiteral("Connection already associated with an application ID")));
        else if (mode_ == QLatin1String("gnome48-no-entry"))
            bus_.send(call.createErrorReply(
                QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                QStringLiteral("Could not register app ID: App info not found for '%1'")
                    .arg(call.arguments().value(0).toString())));
        else
            bus_.send(call.createReply());
    }

    void createSession(const QDBusMessage& call) {
        const QVariantMap options = qdbus_cast<QVariantMap>(call.arguments().value(0));
        const QList<Shortcut> listed = shortcutsIn(options.value(QStringLiteral("shortcuts")));
        calls_ << QStringLiteral("CreateSession session_handle_token=%1 shortcuts=%2")
                      .arg(options.value(QStringLiteral("session_handle_token")).toString(),
                           describe(listed));
        QString sender = call.service().mid(1);
        sender.replace(u'.', u'_');
        session_ = QStringLiteral("%1/session/%2/%3")
                       .arg(portalPath, sender,
                            options.value(QStringLiteral("session_handle_token")).toString());
        if (mode_ == QLatin1String("cancel-create") || mode_ == QLatin1String("fail-create")) {
            session_.clear();
            answer(call, options, mode_.startsWith(QLatin1String("cancel")) ? 1 : 2, {});
            return;
        }
        QVariantMap results;
        if (mode_ == QLatin1String("plasma")) {
            results.insert(QStringLiteral("session_handle"), session_);
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(bind(listed)));
        } else {
            results.insert(QStringLiteral("session_handle"),
                           QVariant::fromValue(QDBusObjectPath(session_)));
        }
        answer(call, options, 0, results);
    }

    void bindShortcuts(const QDBusMessage& call) {
        const QVariantList arguments = call.arguments();
        const QString session = arguments.value(0).value<QDBusObjectPath>().path();
        const QList<Shortcut> listed = shortcutsIn(arguments.value(1));
        const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(3));
        calls_ << QStringLiteral("BindShortcuts %1 shortcuts=%2").arg(session, describe(listed));
        if (mode_ == QLatin1String("cancel-bind") || mode_ == QLatin1String("fail-bind")) {
            answer(call, options, mode_.startsWith(QLatin1String("cancel")) ? 1 : 2, {});
            return;
        }
        if (mode_ == QLatin1String("gnome48-no-entry")) {
            answer(call, options, 2, {});
            return;
        }
        if (mode_ != QLatin1String("plasma"))
            bind(listed);
        if (mode_ == QLatin1String("ask")) {
            waitingBind_ = call;
            waitingOptions_ = options;
            return;
        }
        answer(call, options, mode_ == QLatin1String("gnome48") ? 2 : 0,
               {{QStringLiteral("shortcuts"), QVariant::fromValue(bound_)}});
    }

    QVariant sessionArgument() const {
        if (mode_ == QLatin1String("plasma"))
            return session_;
        return QVariant::fromValue(QDBusObjectPath(session_));
    }

    void emitSignal(const QString& name, const QVariantList& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, shortcutsInterface, name);
        signal.setArguments(QVariantList{sessionArgument()} + arguments);
        bus_.send(signal);
    }

    bool control(const QDBusMessage& message) {
        const QString member = message.member();
        const QString argument = message.arguments().value(0).toString();
        if (member == QLatin1String("Calls")) {
            bus_.send(message.createReply(calls_));
            return true;
        }
        if (session_.isEmpty()) {
            bus_.send(message.createErrorReply(QStringLiteral("org.zandrell.OwnPortal.NoSession"),
                                               QStringLiteral("no session is open")));
            return true;
        }
        if (member == QLatin1String("Activate") || member == QLatin1String("Deactivate")) {
            emitSignal(member == QLatin1String("Activate") ? QStringLiteral("Activated")
                                                           : QStringLiteral("Deactivated"),
                       {argument, QVariant::fromValue(qulonglong(1)), QVariantMap()});
        } else if (member == QLatin1String("ChangeShortcuts")) {
            QList<Shortcut> changed;
            for (const QString& item : argument.split(u',', Qt::SkipEmptyParts))
                changed.append({item.section(u'=', 0, 0),
                                {{QStringLiteral("trigger_description"), item.section(u'=', 1)}}});
            bound_ = changed;
            emitSignal(QStringLiteral("ShortcutsChanged"), {QVariant::fromValue(changed)});
        } else if (member == QLatin1String("Answer")) {
            answer(waitingBind_, waitingOptions_, 0,
                   {{QStringLiteral("shortcuts"), QVariant::fromValue(bound_)}});
        } else if (member == QLatin1String("CloseSession")) {
            QDBusMessage closed = QDBusMessage::createSignal(
                session_, QStringLiteral("org.freedesktop.portal.Session"),
                QStringLiteral("Closed"));
            closed << QVariantMap();
            bus_.send(closed);
            session_.clear();
        } else {
            return false;
        }
        bus_.send(message.createReply());
        return true;
    }

    QString mode_;
    QDBusConnection bus_;
    QString session_;
    QList<Shortcut> bound_;
    QStringList calls_;
    QDBusMessage waitingBind_; // in "ask", the BindShortcuts call not answered yet
    QVariantMap waitingOptions_;
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    const QString mode = app.arguments().value(1);
    QDBusConnection bus = QDBusConnection::sessionBus();
    OwnPortal portal(mode, bus);
    if (!bus.registerVirtualObject(portalPath, &portal, QDBusConnection::SubPath) ||
        !bus.registerVirtualObject(QStringLiteral("/control"), &portal) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "own_portal: cannot register on the session bus\n");
        return 1;
    }
    return QCoreApplication::exec();
}
