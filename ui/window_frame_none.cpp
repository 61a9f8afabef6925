#include "window_frame.h"

#include <QWidget>

// The platform publishes no frame of its own: the toolkit's frame geometry is all there is.
struct WindowFrame::Native {};

WindowFrame::WindowFrame(QWidget* window)
    : QObject(window) {}

WindowFrame::~WindowFrame() = default;

void WindowFrame::request() {}

std::optional<QMargins> WindowFrame::current() const {
    return std::nullopt;
}
