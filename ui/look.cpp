#include "look.h"

#include "window_frame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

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

// Places the window once before it is first mapped, with the best frame known then, and
// once more when the window manager publishes the frame it gave it, if it was not known yet.
class FirstShowPlacing : public QObject {
public:
    FirstShowPlacing(QWidget* window, std::function<QRect(const QMargins&)> placement)
        : QObject(window)
        , window_(window)
        , frame_(new WindowFrame(window))
        , placement_(std::move(placement)) {
        // Asked now, while the rest of start-up runs, the manager has mostly answered by the
        // time the window is shown, and the window is placed once.
        frame_->request();
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            window_->removeEventFilter(this);
            const std::optional<QMargins> published = frame_->current();
            place(published.value_or(toolkitFrame(window_)));
            if (published) {
                finish();
            } else {
                connect(frame_, &WindowFrame::changed, this, [this] {
                    if (const std::optional<QMargins> frame = frame_->current()) {
                        place(*frame);
                        finish();
                    }
                });
            }
        }
        return false;
    }

private:
    void place(const QMargins& frame) { window_->setGeometry(placement_(frame)); }

    void finish() {
        frame_->deleteLater();
        deleteLater();
    }

    QWidget* window_;
    WindowFrame* frame_ = nullptr;
    std::function<QRect(const QMargins&)> placement_;
};

} // namespace

// The free area of the window's screen; where a screen reports none (an output without a
// monitor), that of another screen or of the whole desktop.
QRect placementArea(const QWidget* window) {
    QList<const QScreen*> screens{window->screen(), QGuiApplication::primaryScreen()};
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen;
    for (const QScreen* screen : screens) {
        if (screen && !screen->availableGeometry().isEmpty())
            return screen->availableGeometry();
    }
    for (const QScreen* screen : screens) {
        if (screen && !screen->virtualGeometry().isEmpty())
            return screen->virtualGeometry();
    }
    return {};
}

// The frame as the toolkit knows it, which may still be nothing while the window manager is
// framing the window.
QMargins toolkitFrame(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

QMargins knownFrame(QWidget* window) {
    const QMargins toolkit = toolkitFrame(window);
    if (!toolkit.isNull())
        return toolkit;
    const WindowFrame published(window);
    return published.current().value_or(QMargins());
}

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

QPoint centredFramePosition(const QRect& available, const QSize& frame) {
    // Where the frame is larger than the area, its top left corner stays inside.
    return {available.x() + std::max(0, (available.width() - frame.width()) / 2),
            available.y() + std::max(0, (available.height() - frame.height()) / 2)};
}

void placeWhenFirstShown(QWidget* window, std::function<QRect(const QMargins& frame)> placement) {
    new FirstShowPlacing(window, std::move(placement));
}

void centreWhenFirstShown(QWidget* window) {
    placeWhenFirstShown(window, [window](const QMargins& frame) {
        // The size the window keeps, not a passing one it may have while the window manager
        // frames it (now and then 640 x 480, the toolkit's default, under openbox): placed by
        // that, it landed far from the middle.
        const QSize client =
            window->size().expandedTo(window->minimumSize()).boundedTo(window->maximumSize());
        const QPoint frameAt = centredFramePosition(placementArea(window), client.grownBy(frame));
        return QRect(frameAt + QPoint(frame.left(), frame.top()), client);
    });
}

} // namespace look
