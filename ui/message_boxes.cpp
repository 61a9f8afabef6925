#include "message_boxes.h"

#include "look.h"
#include "window_raise.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>
#include <optional>

namespace message_boxes {

namespace {

// Room between a window and a notice beside it.
constexpr int noticeGap = 8;
// Texts break at about this many characters, as the platform's boxes break theirs.
constexpr int textMeasureCharacters = 50;

class Notice : public QMessageBox {
public:
    Notice(Icon icon, const QString& text, QWidget* window)
        : QMessageBox(icon, QStringLiteral("Zandrell"), text, QMessageBox::Ok, window)
        , window_(window) {
        // The window may still be taking its place (its frame is known only once the window
        // manager has framed it): the notice follows until the user moves it.
        window->installEventFilter(this);
    }

protected:
    void showEvent(QShowEvent* event) override {
        // The toolkit sizes the box here and centres it on the window, over its fields.
        QMessageBox::showEvent(event);
        if (!event->spontaneous())
            place();
    }

    void moveEvent(QMoveEvent* event) override {
        QMessageBox::moveEvent(event);
        // Somewhere else than where it was put: the user (or the window manager) chose.
        if (placed_ && (geometry().topLeft() - *placed_).manhattanLength() > 2)
            following_ = false;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && following_ && isVisible() &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            place();
        return QMessageBox::eventFilter(watched, event);
    }

private:
    void place() {
        // Its own frame is not known before it is mapped; the window manager gives it one
        // like the window's.
        const QMargins frame = look::knownFrame(window_);
        const QRect windowFrame = window_->geometry() + frame;
        const QPoint at =
            besideFramePosition(look::placementArea(window_), windowFrame, size().grownBy(frame));
        placed_ = at + QPoint(frame.left(), frame.top());
        setGeometry(QRect(*placed_, size()));
    }

    QWidget* window_;
    std::optional<QPoint> placed_;
    bool following_ = true;
};

} // namespace

QMessageBox* showNotice(QMessageBox::Icon icon, const QString& name, const QString& text,
                        QWidget* window) {
    auto* notice = new Notice(icon, text, window);
    notice->setObjectName(name);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    // The keyboard stays with the program the user types in; a click on the notice takes it.
    notice->setModal(false);
    showWithoutTakingKeyboard(notice);
    return notice;
}

QPoint besideFramePosition(const QRect& available, const QRect& windowFrame,
                           const QSize& noticeFrame) {
    const auto clampX = [&](int x) {
        return std::max(available.left(), std::min(x, available.right() + 1 - noticeFrame.width()));
    };
    const auto clampY = [&](int y) {
        return std::max(available.top(),
                        std::min(y, available.bottom() + 1 - noticeFrame.height()));
    };
    const int centredX = windowFrame.x() + (windowFrame.width() - noticeFrame.width()) / 2;
    const int centredY = windowFrame.y() + (windowFrame.height() - noticeFrame.height()) / 2;
    const int below = windowFrame.bottom() + 1 + noticeGap;
    const int above = windowFrame.top() - noticeGap - noticeFrame.height();
    const int right = windowFrame.right() + 1 + noticeGap;
    const int left = windowFrame.left() - noticeGap - noticeFrame.width();
    if (below + noticeFrame.height() <= available.bottom() + 1)
        return {clampX(centredX), below};
    if (above >= available.top())
        return {clampX(centredX), above};
    if (right + noticeFrame.width() <= available.right() + 1)
        return {right, clampY(centredY)};
    if (left >= available.left())
        return {left, clampY(centredY)};
    // No room beside the window: as low as the area allows, over as little of it as can be.
    return {clampX(centredX), clampY(below)};
}

QSize besideFrameSize(const QRect& available, const QRect& windowFrame, const QSize& wanted,
                      const QSize& least) {
    const QSize whole = wanted.boundedTo(available.size());
    const int belowRoom = available.bottom() - windowFrame.bottom() - noticeGap;
    const int aboveRoom = windowFrame.top() - noticeGap - available.top();
    const int rightRoom = available.right() - windowFrame.right() - noticeGap;
    const int leftRoom = windowFrame.left() - noticeGap - available.left();
    const QSize sides[] = {
        {whole.width(), std::min(whole.height(), belowRoom)},
        {whole.width(), std::min(whole.height(), aboveRoom)},
        {std::min(whole.width(), rightRoom), whole.height()},
        {std::min(whole.width(), leftRoom), whole.height()},
    };
    // The side that keeps most of the window; the first of them when several keep the same.
    std::optional<QSize> best;
    for (const QSize& side : sides) {
        if (side.width() < least.width() || side.height() < least.height())
            continue;
        if (!best || qint64(side.width()) * side.height() > qint64(best->width()) * best->height())
            best = side;
    }
    return best.value_or(whole);
}

void fitToTitleAndText(QMessageBox* box) {
    // The window manager writes the title in its own font, mostly a bold one, beside the
    // frame's icon and its buttons (minimise, maximise, close), each about as wide as the bar
    // is high: some two lines of that font.
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    const int barHeight = 2 * title.height();
    const int forTitle = title.horizontalAdvance(box->windowTitle()) + 5 * barHeight;

    // A short text stays on one line; a long one breaks at the measure.
    const QFontMetrics text(box->font());
    int longestLine = 0;
    for (const QString& line : (box->text() + u'\n' + box->informativeText()).split(u'\n'))
        longestLine = std::max(longestLine, text.horizontalAdvance(line));
    const int forText = std::min(longestLine, textMeasureCharacters * text.averageCharWidth());

    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || !box->layout())
        return;
    const QMargins margins = box->layout()->contentsMargins();
    const int besideLabel = margins.left() + margins.right();
    label->setMinimumWidth(std::max(forTitle - besideLabel, forText));
    // The box takes its size from its texts each time one is set.
    box->setText(box->text());
}

CentredBox::CentredBox(Icon icon, const QString& title, const QString& text,
                       StandardButtons buttons, QWidget* window)
    : QMessageBox(icon, title, text, buttons, window)
    , window_(window) {}

void CentredBox::showEvent(QShowEvent* event) {
    // The toolkit sizes the box and places it here; shown after this, it is mapped once.
    QMessageBox::showEvent(event);
    if (event->spontaneous() || !window_)
        return;
    // Its own frame is not known before it is mapped; the window manager gives it one like
    // the window's. Centred by the frames, the two middles meet whatever the frame is.
    const QMargins frame = look::knownFrame(window_);
    const QRect windowFrame = window_->geometry() + frame;
    QRect boxFrame(QPoint(), size().grownBy(frame));
    boxFrame.moveCenter(windowFrame.center());
    setGeometry(QRect(boxFrame.topLeft() + QPoint(frame.left(), frame.top()), size()));
}

void keepCentredWhile(QWidget* box, const std::function<void()>& change) {
    const QPoint centre = box->geometry().center();
    change();
    QRect placed = box->geometry();
    placed.moveCenter(centre);
    box->setGeometry(placed);
}

} // namespace message_boxes
