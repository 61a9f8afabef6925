/*
 * Paints the part of a main window that its menu bar and central widget leave bare, through an
 * event filter that sees the window's paint events first.
 */
#include "forced_size.h"

#include "look.h"

#include <QEvent>
#include <QMainWindow>
#include <QPainter>
#include <QRegion>

namespace {

class BesideContentsFill : public QObject {
public:
    explicit BesideContentsFill(QMainWindow* window)
        : QObject(window)
        , window_(window) {
        window->installEventFilter(this);
    }

    // Inside the paint event of the window itself, before its children paint.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::Paint)
            return false;
        // What remains after both subtractions is the bare part; at the intended size that can be
        // nothing, and no painter is opened.
        QRegion beside(window_->rect());
        if (const QWidget* menuBar = window_->menuWidget())
            beside -= menuBar->geometry();
        if (const QWidget* central = window_->centralWidget())
            beside -= central->geometry();
        if (!beside.isEmpty()) {
            QPainter painter(window_);
            painter.setClipRegion(beside);
            painter.fillRect(window_->rect(), look::windowColour);
        }
        // The event goes on to the window, which still paints itself.
        return false;
    }

private:
    QMainWindow* window_;
};

} // namespace

void fillBesideContents(QMainWindow* window) {
    // The window is the filter's parent and deletes it.
    new BesideContentsFill(window);
}
