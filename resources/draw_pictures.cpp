// Draws the program icon and the button pictures into PNG files:
//   zandrell_draw_pictures <folder>
// The files it writes are committed in resources/pictures and compiled into the program;
// run it again (target "pictures") after changing a drawing here.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace {

// A plate's bevel: two rows of light on the top and left, two of shade on the bottom and
// right. The buttons show one row less at the top and at the bottom, so the inner rows must
// carry the look alone.
void drawBevel(QImage& image, const QColor& face) {
    const int w = image.width();
    const int h = image.height();
    const QColor light[] = {face.lighter(175), face.lighter(135)};
    const QColor shade[] = {face.darker(260), face.darker(160)};
    for (int ring = 0; ring < 2; ++ring) {
        const QRgb lit = light[ring].rgb();
        const QRgb dark = shade[ring].rgb();
        for (int x = ring; x < w - ring; ++x) {
            image.setPixel(x, ring, lit);
            image.setPixel(x, h - 1 - ring, dark);
        }
        for (int y = ring; y < h - ring; ++y) {
            image.setPixel(ring, y, lit);
            image.setPixel(w - 1 - ring, y, dark);
        }
    }
}

QFont plateFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Serif"), QStringLiteral("Times New Roman"),
                      QStringLiteral("DejaVu Serif")});
    font.setStyleHint(QFont::Serif);
    font.setBold(true);
    font.setPixelSize(17);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// A 94 x 27 plate with its word in white bold serif letters and a soft shadow under them.
QImage plate(const QColor& face, const QString& word) {
    QImage image(94, 27, QImage::Format_RGB32);
    image.fill(face);
    {
        // A faint vertical shading, lighter at the top, so the plate reads as raised.
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 0, image.height());
        gradient.setColorAt(0.0, face.lighter(118));
        gradient.setColorAt(1.0, face.darker(118));
        painter.fillRect(image.rect(), gradient);
    }
    drawBevel(image, face);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(plateFont());
    // One pixel up from the middle: the plate loses a row at the top and at the bottom on
    // the button, and serif capitals sit low in their line.
    const QRect textRect = image.rect().adjusted(2, 1, -2, -3);
    painter.setPen(face.darker(300));
    painter.drawText(textRect.translated(1, 1), Qt::AlignCenter, word);
    painter.setPen(Qt::white);
    painter.drawText(textRect, Qt::AlignCenter, word);
    return image;
}

// The sixteen colours of the program icon: the standard ones of a 16-colour display, with
// magenta, which the icon never uses, giving its place to transparency.
QList<QRgb> iconPalette() {
    return {qRgba(0, 0, 0, 0),   qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),
            qRgb(128, 128, 0),   qRgb(0, 0, 128),     qRgb(0, 128, 128), qRgb(128, 0, 128),
            qRgb(192, 192, 192), qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),
            qRgb(255, 255, 0),   qRgb(0, 0, 255),     qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// 32 x 32: a black upright rectangle with transparent margins, a dark red corner at its top
// right, and a white curved stroke across it.
QImage programIcon() {
    QImage art(32, 32, QImage::Format_ARGB32);
    art.fill(Qt::transparent);
    QPainter painter(&art);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect body(6, 1, 20, 30);
    painter.fillRect(body, Qt::black);

    // The corner: a triangle folded down from the top right.
    QPainterPath corner;
    corner.moveTo(body.right() - 7, body.top());
    corner.lineTo(body.right() + 1, body.top());
    corner.lineTo(body.right() + 1, body.top() + 8);
    corner.closeSubpath();
    painter.fillPath(corner, QColor(128, 0, 0));

    // The stroke: a swing from the bottom left up to the right, like a quick pen mark.
    QPainterPath stroke;
    stroke.moveTo(9, 26);
    stroke.cubicTo(10, 12, 17, 25, 22, 8);
    painter.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(stroke);
    painter.end();

    // Each pixel takes the nearest colour of the palette; the margins stay transparent.
    const QList<QRgb> palette = iconPalette();
    QImage icon(32, 32, QImage::Format_Indexed8);
    icon.setColorTable(palette);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb pixel = art.pixel(x, y);
            int best = 0;
            if (qAlpha(pixel) >= 128) {
                int bestDistance = 1 << 30;
                for (int i = 1; i < palette.size(); ++i) {
                    const int dr = qRed(pixel) - qRed(palette[i]);
                    const int dg = qGreen(pixel) - qGreen(palette[i]);
                    const int db = qBlue(pixel) - qBlue(palette[i]);
                    const int distance = dr * dr + dg * dg + db * db;
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = i;
                    }
                }
            }
            icon.setPixel(x, y, static_cast<uint>(best));
        }
    }
    return icon;
}

// 16 x 14: a raised light-grey button face with a short black bar in its lower half.
QImage trayButton() {
    QImage image(16, 14, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    const int w = image.width();
    const int h = image.height();
    const QRgb white = qRgb(255, 255, 255);
    const QRgb grey = qRgb(128, 128, 128);
    const QRgb darkGrey = qRgb(64, 64, 64);
    for (int x = 0; x < w; ++x) {
        image.setPixel(x, 0, white);
        image.setPixel(x, h - 2, grey);
        image.setPixel(x, h - 1, darkGrey);
    }
    for (int y = 0; y < h; ++y) {
        image.setPixel(0, y, white);
        image.setPixel(w - 2, y, grey);
        image.setPixel(w - 1, y, darkGrey);
    }
    image.setPixel(w - 2, 0, white);
    image.setPixel(0, h - 2, white);
    image.setPixel(0, h - 1, white);
    for (int y = 8; y <= 9; ++y)
        for (int x = 4; x <= 9; ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
    return image;
}

// 13 x 13 on black: an arrow pointing right, dark green at the tail to bright green at the
// head.
QImage greenArrow() {
    QImage image(13, 13, QImage::Format_RGB32);
    image.fill(Qt::black);
    const int tail = 1;
    const int tip = 11;
    const int middle = 6;
    const int headStart = 6;
    for (int x = tail; x <= tip; ++x) {
        const double t = double(x - tail) / (tip - tail);
        const QRgb colour = qRgb(0, int(std::lround(70 + t * 185)), 0);
        int halfHeight = 1; // the shaft: three rows
        if (x >= headStart)
            halfHeight = tip - x; // the head narrows one row each side per column
        for (int y = middle - halfHeight; y <= middle + halfHeight; ++y)
            image.setPixel(x, y, colour);
    }
    return image;
}

// The icon at a size of the desktop's icon theme: whole multiples keep its pixels sharp;
// other sizes are drawn from the nearest larger multiple.
QImage iconAt(int size) {
    const QImage icon = programIcon().convertToFormat(QImage::Format_ARGB32);
    const int multiple = (size + icon.width() - 1) / icon.width();
    const QImage sharp =
        icon.scaled(icon.size() * multiple, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (sharp.width() == size)
        return sharp;
    return sharp.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool save(const QImage& image, const QDir& folder, const char* name) {
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "draw_pictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

constexpr int iconThemeSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

} // namespace

int main(int argc, char* argv[]) {
    // Drawing needs fonts but no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zandrell_draw_pictures <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists()) {
        std::fprintf(stderr, "draw_pictures: no folder %s\n", argv[1]);
        return 1;
    }

    const bool ok =
        save(programIcon(), folder, "zandrell.png") &&
        save(plate(QColor(0x2f, 0x55, 0xc8), QStringLiteral("Blitz2D")), folder, "blitz2d.png") &&
        save(plate(QColor(0x27, 0x2c, 0x86), QStringLiteral("Blitz3D")), folder, "blitz3d.png") &&
        save(plate(QColor(0x65, 0x58, 0x96), QStringLiteral("BlitzPlus")), folder,
             "blitzplus.png") &&
        save(plate(QColor(0x46, 0x82, 0xb4), QStringLiteral("OK")), folder, "ok.png") &&
        save(trayButton(), folder, "tray.png") && save(greenArrow(), folder, "arrow.png");
    if (!ok)
        return 1;
    // The installed icons, one per size of the hicolor theme's application folders.
    if (!folder.mkpath(QStringLiteral("icons")))
        return 1;
    for (const int size : iconThemeSizes) {
        const QByteArray name = "icons/zandrell-" + QByteArray::number(size) + ".png";
        if (!save(iconAt(size), folder, name.constData()))
            return 1;
    }
    return 0;
}
