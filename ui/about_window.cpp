#include "about_window.h"

#include "look.h"
#include "picture_button.h"
#include "pictures.h"

#include <QDir>
#include <QLabel>

namespace {

constexpr int settingsLineTwips = 330;

} // namespace

AboutWindow::AboutWindow(const QString& cfgPath, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About Zandrell v1.0 by Orvekin"));
    setWindowIcon(pictures::programIcon());
    // 4680 x 1320 twips, and a line more for the settings file.
    setFixedSize(look::fromTwips(4680), look::fromTwips(1320 + settingsLineTwips));
    look::paintWindowColour(this);

    // The runs of blanks are part of the text: they decide where the label breaks it.
    Label1 = look::makeLabel("Label1",
                             QStringLiteral("Zandrell allows you to run all Blitz      compilers "
                                            "with these hotkeys:   F5 - Run     F6 - Debug      "
                                            "F7 - Exe"),
                             look::courierNew(), look::twipsRect(120, 120, 4455, 735), this);

    // Which file the settings are kept in: beside the program, or in the user's folder.
    const QString shownPath = QDir::toNativeSeparators(cfgPath);
    const QRect line = look::twipsRect(120, 900, 4455, 255);
    Label2 = look::makeLabel("Label2", QString(), look::courierNew(), line, this);
    Label2->setText(Label2->fontMetrics().elidedText(shownPath, Qt::ElideMiddle, line.width()));
    Label2->setToolTip(shownPath);

    Command1 = new PictureButton(pictures::load(pictures::ok), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(look::twipsRect(1560, 900 + settingsLineTwips, 1455, 375));
    Command1->setFocus();
    connect(Command1, &QPushButton::clicked, this, &QWidget::hide);

    // Centred each time it is made; hidden and shown again, it keeps its place.
    look::centreWhenFirstShown(this);
}
