#include "about_window.h"

#include "look.h"
#include "picture_button.h"
#include "pictures.h"

#include <QDir>
#include <QLabel>

AboutWindow::AboutWindow(const QString& perUserCfgPath, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About Zandrell v1.0 by Orvekin"));
    setWindowIcon(pictures::programIcon());
    setFixedSize(look::fromTwips(4680), look::fromTwips(1320));
    look::paintWindowColour(this);

    // The runs of blanks are part of the text: they decide where the label breaks it.
    Label1 = look::makeLabel("Label1",
                             QStringLiteral("Zandrell allows you to run all Blitz      compilers "
                                            "with these hotkeys:   F5 - Run     F6 - Debug      "
                                            "F7 - Exe"),
                             look::courierNew(), look::twipsRect(120, 120, 4455, 735), this);
    // A file in the user's folder is named where the window has no room for it.
    if (!perUserCfgPath.isEmpty())
        Label1->setToolTip(
            QStringLiteral("Settings: %1").arg(QDir::toNativeSeparators(perUserCfgPath)));

    Command1 = new PictureButton(pictures::load(pictures::ok), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(look::twipsRect(1560, 900, 1455, 375));
    // The default button: Enter presses it, as Space does.
    Command1->setAutoDefault(true);
    Command1->setDefault(true);
    Command1->setFocus();
    connect(Command1, &QPushButton::clicked, this, &QWidget::hide);

    // Centred each time it is made; hidden and shown again, it keeps its place.
    look::centreWhenFirstShown(this);
}
