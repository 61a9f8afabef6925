#include "about_window.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AboutWindow::AboutWindow(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About Zandrell v1.0 by Orvekin"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Zandrell allows you to run all Blitz      compilers with "
                                            "these hotkeys:   F5 - Run     F6 - Debug      F7 - Exe"),
                             this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    layout->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, &QWidget::hide);
}
