// Real input in the tests' GNOME session (support/with-gnome.sh), through mutter's remote
// desktop service, the way a remote-desktop program types and clicks:
//   gnome_input STEP...
// "63" presses and releases the key of evdev code 63 (F5), "+63" and "-63" press and release
// it, "@1500" waits 1.5 s, "click-add" clicks the button that GNOME's shortcut dialog offers
// to allow the keys: the one in the accent colour ("Add"), found in a screenshot of the
// shell. The session has no screen cast, so the pointer moves by relative steps only: first
// to the top-left corner, then to the button.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QImage>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

const QString mutter = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString sessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
constexpr int leftButton = 0x110; // BTN_LEFT

bool succeeded(const QDBusMessage& reply, const char* what) {
    if (reply.type() != QDBusMessage::ErrorMessage)
        return true;
    std::fprintf(stderr, "gnome_input: %s: %s\n", what, qPrintable(reply.errorMessage()));
    return false;
}

// The suggested action's button ("Add"): the pixels in one of the shades of GNOME's blue
// accent (bright with the focus, lighter under the pointer, pale while another window has
// the focus; other programs' blues, such as the launcher's own buttons, are none of them);
// the middle of them, by the median, which a stray pixel of such a shade does not move.
std::optional<QPoint> accentButton(const QImage& shot) {
    const auto accent = [](const QColor& pixel) {
        const int shades[][3] = {{53, 132, 228}, {74, 145, 231}, {151, 191, 239}};
        return std::any_of(std::begin(shades), std::end(shades), [&](const int* shade) {
            return qAbs(pixel.red() - shade[0]) < 8 && qAbs(pixel.green() - shade[1]) < 8 &&
                   qAbs(pixel.blue() - shade[2]) < 8;
        });
    };
    std::vector<int> xs;
    std::vector<int> ys;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            if (accent(shot.pixelColor(x, y))) {
                xs.push_back(x);
                ys.push_back(y);
            }
        }
    if (xs.size() < 400) // a button is some 60 by 30 pixels
        return std::nullopt;
    std::nth_element(xs.begin(), xs.begin() + xs.size() / 2, xs.end());
    std::nth_element(ys.begin(), ys.begin() + ys.size() / 2, ys.end());
    return QPoint(xs[xs.size() / 2], ys[ys.size() / 2]);
}

class Input {
public:
    explicit Input(QDBusConnection bus)
        : bus_(std::move(bus)) {}

    bool open() {
        const QDBusReply<QDBusObjectPath> created = bus_.call(QDBusMessage::createMethodCall(
            mutter, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), mutter,
            QStringLiteral("CreateSession")));
        if (!created.isValid()) {
            std::fprintf(stderr, "gnome_input: no remote desktop session: %s\n",
                         qPrintable(created.error().message()));
            return false;
        }
        session_ = created.value().path();
        return succeeded(call(QStringLiteral("Start"), {}), "Start");
    }

    void close() {
        if (!session_.isEmpty())
            call(QStringLiteral("Stop"), {});
    }

    bool key(uint code, bool pressed) {
        return succeeded(call(QStringLiteral("NotifyKeyboardKeycode"), {code, pressed}),
                         "NotifyKeyboardKeycode");
    }

    bool screenshot(const QString& file) {
        // The shell lets a screenshot program take one: this takes its name on the bus.
        bus_.registerService(QStringLiteral("org.gnome.Screenshot"));
        return succeeded(
            bus_.call(QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell.Screenshot"),
                                                     QStringLiteral("/org/gnome/Shell/Screenshot"),
                                                     QStringLiteral("org.gnome.Shell.Screenshot"),
                                                     QStringLiteral("Screenshot"))
                      << false << false << file),
            "Screenshot");
    }

    // Clicks the button until it has gone, as a user would: the first click on a window
    // without the focus only gives it the focus.
    bool clickAccentButton() {
        const QString file = QDir::temp().filePath(
            QStringLiteral("gnome-input-%1.png").arg(QCoreApplication::applicationPid()));
        int clicks = 0;
        // The dialog may still be on its way: looks a moment apart, a minute at most.
        for (int look = 0; look < 300; ++look) {
            if (look > 0)
                QThread::msleep(200);
            if (!screenshot(file))
                return false;
            const std::optional<QPoint> button = accentButton(QImage(file));
            if (!button) {
                if (clicks == 0)
                    continue;
                QFile::remove(file);
                return true;
            }
            if (clicks == 5)
                break;
            ++clicks;
            if (!click(*button))
                return false;
        }
        std::fprintf(stderr, "gnome_input: %s (%s)\n",
                     clicks == 0 ? "no button in the accent colour on screen"
                                 : "the button in the accent colour stays after 5 clicks",
                     qPrintable(file));
        return false;
    }

    bool click(QPoint point) {
        return succeeded(call(QStringLiteral("NotifyPointerMotionRelative"), {-5000.0, -5000.0}),
                         "NotifyPointerMotionRelative") &&
               succeeded(call(QStringLiteral("NotifyPointerMotionRelative"),
                              {double(point.x()), double(point.y())}),
                         "NotifyPointerMotionRelative") &&
               succeeded(call(QStringLiteral("NotifyPointerButton"), {leftButton, true}),
                         "NotifyPointerButton") &&
               succeeded(call(QStringLiteral("NotifyPointerButton"), {leftButton, false}),
                         "NotifyPointerButton");
    }

private:
    QDBusMessage call(const QString& method, const QVariantList& arguments) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(mutter, session_, sessionInterface, method);
        message.setArguments(arguments);
        return bus_.call(message);
    }

    QDBusConnection bus_;
    QString session_;
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    Input input(QDBusConnection::sessionBus());
    if (!input.open())
        return 1;
    bool ok = true;
    for (const QString& step : app.arguments().mid(1)) {
        if (step == QLatin1String("click-add"))
            ok = input.clickAccentButton();
        else if (step.startsWith(QLatin1String("screenshot:")))
            ok = input.screenshot(step.section(u':', 1));
        else if (step.startsWith(u'@'))
            QThread::msleep(step.mid(1).toULong());
        else if (step.startsWith(u'+'))
            ok = input.key(step.mid(1).toUInt(), true);
        else if (step.startsWith(u'-'))
            ok = input.key(step.mid(1).toUInt(), false);
        else
            ok = input.key(step.toUInt(), true) && input.key(step.toUInt(), false);
        if (!ok)
            break;
    }
    input.close();
    return ok ? 0 : 1;
}
