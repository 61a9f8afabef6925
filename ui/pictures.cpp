#include "pictures.h"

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
    return QPixmap(QString::fromLatin1(path));
}

QIcon programIcon() {
    return QIcon(load(icon));
}

} // namespace pictures
