#include "application.h"

#include "session_bus.h"

#include <QByteArray>
#include <QList>

#include <cstdio>
#include <cstdlib>
#include <utility>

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
    std::fprintf(stderr, "zandrell: No display could be opened: %s.\n", qPrintable(displayNames()));
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

std::unique_ptr<QApplication> makeApplication(int& argc, char** argv) {
    previousHandler = qInstallMessageHandler(whileOpeningDisplay);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& message : std::as_const(heldMessages)) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    heldMessages.clear();
    avoidUnansweringSessionBus();
    return application;
}
