#pragma once

#include <QMargins>
#include <QObject>

#include <optional>

class QWidget;

// The frame that the window manager puts around a top-level window, as the manager itself
// publishes it (on X11 the window's _NET_FRAME_EXTENTS), which can be known before the
// toolkit has heard of the frame; on Windows the frame the system has drawn, known once the
// window is shown, where the toolkit's is worked out beforehand. Where the platform publishes
// nothing, current() stays empty and changed() never comes.
class WindowFrame : public QObject {
    Q_OBJECT

public:
    // Watches `window` (making its native window if need be); lives as long as it does.
    explicit WindowFrame(QWidget* window);
    ~WindowFrame() override;

    // Asks the window manager to publish the extents before the window is mapped, where it
    // supports that (_NET_REQUEST_FRAME_EXTENTS).
    void request();
    std::optional<QMargins> current() const;

signals:
    // The manager published new extents.
    void changed();

private:
    struct Native;
    std::unique_ptr<Native> native_;
};
