#include "look.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace look {

namespace {

// Metric-compatible stand-ins first (same advance widths, so texts break at the same
// places), then any fixed-pitch font.
QFont fixedPitch(const QStringList& families) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(labelPointSize);
    font.setWeight(QFont::Normal);
    return font;
}

class FirstShowCentring : public QObject {
public:
    explicit FirstShowCentring(QWidget* window)
        : QObject(window)
        , window_(window) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_)
            return false;
        if (event->type() == QEvent::Show && !shown_) {
            shown_ = true;
            centreOnScreen(window_);
        } else if (shown_ && isAfterFraming(event->type()) &&
                   window_->frameGeometry() != window_->geometry()) {
            // The frame can still change while the window manager places a new window: centre
            // again until it stays centred, a bounded number of times.
            if (isCentred() || ++attempts_ > 20)
                deleteLater();
            else
                centreOnScreen(window_);
        }
        return false;
    }

private:
    // Events that follow the window manager's framing of a new window.
    static bool isAfterFraming(QEvent::Type type) {
        return type == QEvent::Move || type == QEvent::UpdateRequest ||
               type == QEvent::WindowActivate || type == QEvent::Paint;
    }

    bool isCentred() const {
        const QScreen* screen = window_->screen();
        if (!screen)
            return true;
        const QRect available = screen->availableGeometry();
        const QRect frame = window_->frameGeometry();
        return frame.x() - available.x() == (available.width() - frame.width()) / 2 &&
               frame.y() - available.y() == (available.height() - frame.height()) / 2;
    }

    QWidget* window_;
    bool shown_ = false;
    int attempts_ = 0;
};

} // namespace

QFont courierNew() {
    return fixedPitch({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                       QStringLiteral("Cousine"), QStringLiteral("Nimbus Mono PS"),
                       QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
}

QFont courier() {
    return fixedPitch({QStringLiteral("Courier"), QStringLiteral("Nimbus Mono PS"),
                       QStringLiteral("Nimbus Mono L"), QStringLiteral("Courier New"),
                       QStringLiteral("Liberation Mono"), QStringLiteral("Cousine"),
                       QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
}

void paintWindowColour(QWidget* window) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, windowColour);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

void WindowColourArea::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), windowColour);
}

QLabel* makeLabel(const char* name, const QString& text, const QFont& font, const QRect& rect,
                  QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setMargin(0);
    label->setIndent(0);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, windowColour);
    palette.setColor(QPalette::WindowText, labelColour);
    label->setPalette(palette);
    label->setAutoFillBackground(true);
    label->setGeometry(rect);
    return label;
}

void centreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize outer = window->frameGeometry().size();
    window->move(available.x() + (available.width() - outer.width()) / 2,
                 available.y() + (available.height() - outer.height()) / 2);
}

void centreWhenFirstShown(QWidget* window) {
    new FirstShowCentring(window);
}

} // namespace look
