#include "fixed_size.h"

#include "look.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QMainWindow>
#include <QPainter>
#include <QRegion>

namespace {

class FixedSizeKeeper : public QObject {
public:
    explicit FixedSizeKeeper(QMainWindow* window)
        : QObject(window)
        , window_(window) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_)
            return false;
        // Only the window system's resizes: the toolkit's own, while it lays the window out,
        // pass through sizes on the way to the fixed one.
        if (event->type() == QEvent::Resize && event->spontaneous() && isForced())
            askForSizeBack();
        else if (event->type() == QEvent::Paint && isForced())
            paintBesideContents();
        return false;
    }

private:
    bool isForced() const {
        const QSize fixed = window_->minimumSize();
        return fixed == window_->maximumSize() && !fixed.isEmpty() && window_->size() != fixed;
    }

    // A window manager that insists would answer every request with its own size again: a
    // few requests a second at most.
    void askForSizeBack() {
        if (requestWindow_.hasExpired()) {
            requestWindow_.setRemainingTime(1000);
            requests_ = 0;
        }
        if (++requests_ > 3)
            return;
        QMetaObject::invokeMethod(
            window_,
            [window = window_] {
                const Qt::WindowStates forced = Qt::WindowMaximized | Qt::WindowFullScreen;
                if (window->windowState() & forced)
                    window->setWindowState(window->windowState() & ~forced);
                window->resize(window->minimumSize());
            },
            Qt::QueuedConnection);
    }

    // Inside the paint event of the window itself, before its children paint.
    void paintBesideContents() {
        QRegion beside(window_->rect());
        if (const QWidget* menuBar = window_->menuWidget())
            beside -= menuBar->geometry();
        if (const QWidget* central = window_->centralWidget())
            beside -= central->geometry();
        QPainter painter(window_);
        painter.setClipRegion(beside);
        painter.fillRect(window_->rect(), look::windowColour);
    }

    QMainWindow* window_;
    QDeadlineTimer requestWindow_{0};
    int requests_ = 0;
};

} // namespace

void keepFixedSize(QMainWindow* window) {
    new FixedSizeKeeper(window);
}
