#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QWidget>

#include <functional>

class QLabel;

// The look the two windows share: the window colour, the label fonts, and positions given
// in twips, the unit of the window layouts (15 twips to the pixel at 96 dots per inch).
namespace look {

inline const QColor windowColour{0x36, 0x69, 0x9c};
inline const QColor labelColour{0xff, 0xff, 0xff};
inline constexpr double labelPointSize = 9.75;

constexpr int fromTwips(int twips) {
    return twips / 15;
}
constexpr QRect twipsRect(int left, int top, int width, int height) {
    return {fromTwips(left), fromTwips(top), fromTwips(width), fromTwips(height)};
}

// "Courier New", or the nearest fixed-pitch font the system has when it is missing.
QFont courierNew();
// "Courier", likewise.
QFont courier();

// Paints a window's background in the window colour. Its children inherit that palette.
void paintWindowColour(QWidget* window);

// A plain area in the window colour that leaves its children the platform's colours (the
// path boxes keep their own look).
class WindowColourArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A label as the windows use them: white text in `font` on the window colour, at the top
// left of its rectangle, broken into lines at blanks when it is too wide.
QLabel* makeLabel(const char* name, const QString& text, const QFont& font, const QRect& rect,
                  QWidget* parent);

// The free area of the window's screen; where a screen reports none (an output without a
// monitor), that of another screen or of the whole desktop.
QRect placementArea(const QWidget* window);

// The frame as the toolkit knows it, which may still be nothing while the window manager is
// framing the window.
QMargins toolkitFrame(const QWidget* window);
// The frame the window has, as far as it is known yet: the toolkit's, else what the window
// manager has published, else none.
QMargins knownFrame(QWidget* window);

// Where a frame of this size goes to sit in the middle of the available area: rounded down,
// and never above or left of the area, however large the frame.
QPoint centredFramePosition(const QRect& available, const QSize& frame);

// Places the window when it is first shown, at the geometry (without the frame) that
// `placement` gives for the frame: at once with the frame known then, and once more when the
// window manager publishes the frame it gave it. Later showings keep the window's place.
void placeWhenFirstShown(QWidget* window, std::function<QRect(const QMargins& frame)> placement);

// Centres the window, frame included, when it is first shown: at once with the frame known
// then, and once more when the window manager publishes the frame it gave it. Later showings
// keep the window's place.
void centreWhenFirstShown(QWidget* window);

} // namespace look
