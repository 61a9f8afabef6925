#include "pictures.h"

#include <QImageReader>

// The resource file lives in a static library, whose registration the linker would drop
// without this reference.
static void registerResources() {
    Q_INIT_RESOURCE(resources);
}

namespace pictures {

namespace {

void ensureRegistered() {
    static const bool registered = (registerResources(), true);
    (void)registered;
}

} // namespace

QPixmap load(const char* path) {
    ensureRegistered();
    // They are all PNG, which Qt reads itself: left to guess, the reader would load every
    // image format plugin to ask it, which costs the start time and memory.
    QImageReader reader(QString::fromLatin1(path), "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon programIcon() {
    return QIcon(load(icon));
}

} // namespace pictures
