#include "fixed_size.h"

#include "look.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QMainWindow>
#include <QPainter>
#include <QRegion>
#include <QTimer>

namespace {

class FixedSizeKeeper : public QObject {
public:
    explicit FixedSizeKeeper(QMainWindow* window)
        : QObject(window)
        , window_(window) {
        window->installEventFilter(this);
        settle_.setSingleShot(true);
        settle_.setInterval(300);
        connect(&settle_, &QTimer::timeout, this, [this] {
            if (isForced())
                askForSizeBack();
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_)
            return false;
        // Only the window system's resizes, and only those that last: while a window manager
        // frames a new window it can report a size from before the layout for a moment.
        if (event->type() == QEvent::Resize && event->spontaneous() && isForced())
            settle_.start();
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
    QTimer settle_;
    QDeadlineTimer requestWindow_{0};
    int requests_ = 0;
};

} // namespace

void keepFixedSize(QMainWindow* window) {
    new FixedSizeKeeper(window);
}
