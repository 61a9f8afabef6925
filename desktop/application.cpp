#include "application.h"

#include "error_output.h"
#include "session_bus.h"

#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <utility>
#if ZANDRELL_HAVE_MALLOC_TRIM
#include <malloc.h>
#endif

namespace {

// The toolkit's messages while it opens the display, shown only once it has opened it: when
// it cannot, they say less than the one sentence that replaces them.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage> heldMessages;
QtMessageHandler previousHandler = nullptr;

QString displayNames() {
    const auto named = [](const char* variable) {
        if (!qEnvironmentVariableIsSet(variable))
            return QStringLiteral("%1 is not set").arg(QLatin1String(variable));
        return QStringLiteral("%1 is \"%2\"")
            .arg(QLatin1String(variable), qEnvironmentVariable(variable));
    };
    QString names = named("DISPLAY");
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        names += QStringLiteral(" and ") + named("WAYLAND_DISPLAY");
    return names;
}

void whileOpeningDisplay(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        heldMessages.append({type, QByteArray(context.category), text});
        return;
    }
    sayOnStandardError(QStringLiteral("No display could be opened: %1.").arg(displayNames()));
    std::_Exit(1);
}

// Waits for the window's first paint; gone once it has passed the work on.
class FirstPaintWatcher : public QObject {
public:
    FirstPaintWatcher(QWidget& window, std::function<void()> work)
        : QObject(&window)
        , work_(std::move(work)) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The whole window is painted while this event is handled; what is queued now runs
        // after it.
        if (event->type() == QEvent::UpdateRequest) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(watched, std::move(work_), Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> work_;
};

} // namespace

void whenFirstPainted(QWidget& window, std::function<void()> work) {
    new FirstPaintWatcher(window, std::move(work));
}

void returnFreedStartMemory() {
#if ZANDRELL_HAVE_MALLOC_TRIM
    malloc_trim(0);
#endif
}

std::unique_ptr<QApplication> makeApplication(int& argc, char** argv) {
    keepToolkitOffSilentSessionBus();
    previousHandler = qInstallMessageHandler(whileOpeningDisplay);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& message : std::as_const(heldMessages)) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    heldMessages.clear();
    restoreSessionBusAddress();
    return application;
}
