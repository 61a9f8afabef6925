#pragma once

#include <QPixmap>
#include <QPushButton>

// A graphical button: a black face with its picture alone in the middle, no text. A picture
// larger than the button is cut off evenly at the edges.
class PictureButton : public QPushButton {
    Q_OBJECT

public:
    PictureButton(const QPixmap& picture, QWidget* parent = nullptr);

    const QPixmap& picture() const { return picture_; }
    QSize sizeHint() const override { return picture_.deviceIndependentSize().toSize(); }

    // Where the picture lies on the button when it is not pressed.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};
