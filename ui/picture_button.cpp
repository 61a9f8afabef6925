#include "picture_button.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

PictureButton::PictureButton(const QPixmap& picture, QWidget* parent)
    : QPushButton(parent)
    , picture_(picture) {
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
}

QRect PictureButton::pictureRect() const {
    const QSize size = picture_.deviceIndependentSize().toSize();
    // Half the spare room, rounded down: a picture taller than its button loses as many
    // rows at the top as at the bottom.
    const auto offset = [](int outer, int inner) {
        const int spare = outer - inner;
        return spare >= 0 ? spare / 2 : (spare - 1) / 2;
    };
    return {QPoint(offset(width(), size.width()), offset(height(), size.height())), size};
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    QRect where = pictureRect();
    if (isDown())
        where.translate(1, 1); // the picture sinks with the pressed button
    painter.drawPixmap(where.topLeft(), picture_);

    // Like the platform's own buttons, the focus is marked once the keyboard is in use.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        QPen pen(Qt::white, 1, Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}
