#pragma once

#include <QMessageBox>

#include <functional>

// The launcher's message boxes, beyond what the toolkit's box does by itself.
namespace message_boxes {

// A notice the user reads when it suits him: it comes up without taking the keyboard from
// the program in use, and beside `window` (below it where there is room), so that it hides
// none of the fields it is about. Deletes itself when closed.
QMessageBox* showNotice(QMessageBox::Icon icon, const QString& name, const QString& text,
                        QWidget* window);

// Where a notice's frame of this size goes beside a window's frame: below it, else above,
// right or left of it, wherever it fits in the free area; horizontally (or vertically)
// centred on the window there, and kept inside the area.
QPoint besideFramePosition(const QRect& available, const QRect& windowFrame,
                           const QSize& noticeFrame);

// The largest frame, at most `wanted` and at least `least`, that fits beside a window's frame
// in the free area (below, above, right or left of it, as besideFramePosition tries them), so
// that a window placed there covers none of it; `wanted` cut to the area where none fits.
QSize besideFrameSize(const QRect& available, const QRect& windowFrame, const QSize& wanted,
                      const QSize& least);

// Makes a box wide enough for its title to show whole in the window manager's title bar
// (with the frame's icon and buttons beside it) and for its texts not to wrap into a thin
// column. Call again after changing its texts.
void fitToTitleAndText(QMessageBox* box);

// A box to answer, centred on its window, frames included, when shown. The toolkit's own
// centring guesses a frame where the system reports none it can use (under wine, whose frames
// the X window manager draws), and so put the box some 20 pixels above and left of the middle.
class CentredBox : public QMessageBox {
public:
    CentredBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
               QWidget* window);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* window_;
};

// Runs `change` (new texts, which may resize the box) and keeps the box's middle where it
// was, as it was centred when shown.
void keepCentredWhile(QWidget* box, const std::function<void()>& change);

} // namespace message_boxes
