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

// Where the window's frame goes for it to sit in the middle of the screen's free area.
QPoint centredFramePosition(const QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return window->frameGeometry().topLeft();
    const QRect available = screen->availableGeometry();
    const QSize outer = window->frameGeometry().size();
    return {available.x() + (available.width() - outer.width()) / 2,
            available.y() + (available.height() - outer.height()) / 2};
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
            requested_ = centredFramePosition(window_);
            window_->move(requested_);
        } else if (shown_ && isAfterFraming(event->type()) && frameIsKnown()) {
            // Once the window manager has framed the window, correct by what is still off:
            // some managers take the first position for the frame's, some for the window's,
            // and the frame's size is known only now.
            const QPoint offBy = centredFramePosition(window_) - window_->frameGeometry().topLeft();
            if (offBy.isNull() || ++attempts_ > 20) {
                deleteLater();
            } else {
                requested_ += offBy;
                window_->move(requested_);
            }
        }
        return false;
    }

private:
    // While the window manager frames a new window, the toolkit can briefly report the
    // window at 0, 0 (its place inside the frame) or the frame without its title bar.
    bool frameIsKnown() const {
        const QRect frame = window_->frameGeometry();
        const QRect inner = window_->geometry();
        return frame.top() < inner.top() && inner.topLeft() != QPoint(0, 0);
    }

    // Events that follow the window manager's framing of a new window.
    static bool isAfterFraming(QEvent::Type type) {
        return type == QEvent::Move || type == QEvent::UpdateRequest ||
               type == QEvent::WindowActivate || type == QEvent::Paint;
    }

    QWidget* window_;
    QPoint requested_;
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
    window->move(centredFramePosition(window));
}

void centreWhenFirstShown(QWidget* window) {
    new FirstShowCentring(window);
}

} // namespace look
