#include "build_output_window.h"

#include "build_loop.h"
#include "build_output.h"
#include "editor.h"
#include "look.h"
#include "message_boxes.h"
#include "pictures.h"
#include "window_raise.h"

#include <QCursor>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// A line longer than this is shown in pieces of this length. The text view lays out a line
// whole whenever any of it is on screen, and again at each piece added to it: one line of
// a megabyte would hold tens of megabytes and stall the window.
constexpr qsizetype longestShownLine = 4096;

// `text` as shown, continuing a last shown line of `column` characters; `column` becomes
// the length of the new last line.
QString brokenForShowing(QStringView text, qsizetype& column) {
    QString shown;
    shown.reserve(text.size() + text.size() / longestShownLine + 1);
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r') {
            column = 0;
        } else if (column == longestShownLine) {
            shown += u'\n';
            column = 1;
        } else {
            ++column;
        }
        shown += c;
    }
    return shown;
}

// The size the window asks for, where the screen has room for it.
constexpr QSize preferredSize(560, 320);

bool isEnter(const QKeyEvent& event) {
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

} // namespace

BuildOutputWindow::BuildOutputWindow(BuildLoop& loop, const QString& editorSettingsPath,
                                     QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window)
    , loop_(loop)
    , editorSettingsPath_(editorSettingsPath)
    , mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("buildOutput"));
    setWindowTitle(QStringLiteral("Zandrell: compiler output"));
    setWindowIcon(pictures::programIcon());
    // Shown while the user types in an editor: it must not take the keyboard from there.
    setAttribute(Qt::WA_ShowWithoutActivating);

    const auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setWordWrap(true);
        return l;
    };
    commandLine_ = label("commandLine");
    runningBuilds_ = label("runningBuilds");
    errorPlace_ = label("errorPlace");
    QFont bold = errorPlace_->font();
    bold.setBold(true);
    errorPlace_->setFont(bold);
    // The place is a link to the file at its line; plain text when there is no place.
    errorPlace_->setTextFormat(Qt::RichText);
    errorPlace_->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                         Qt::LinksAccessibleByKeyboard);
    errorPlace_->setToolTip(QStringLiteral("Click, or press Enter, to open the file at this line "
                                           "in the editor."));
    connect(errorPlace_, &QLabel::linkActivated, this, &BuildOutputWindow::openErrorPlace);
    fontNotice_ = label("fontNotice");
    copyFont_ = new QPushButton(QStringLiteral("&Copy coure.fon"), this);
    copyFont_->setObjectName(QStringLiteral("copyFont"));
    connect(copyFont_, &QPushButton::clicked, this, &BuildOutputWindow::copyFont);

    output_ = new QPlainTextEdit(this);
    output_->setObjectName(QStringLiteral("output"));
    output_->setReadOnly(true);
    // Output is only ever added to: an undo history would keep a copy of every piece.
    output_->setUndoRedoEnabled(false);
    output_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    output_->setLineWrapMode(QPlainTextEdit::NoWrap);
    status_ = label("status");

    editorCommand_ = new QLineEdit(loadEditorCommand(editorSettingsPath_), this);
    editorCommand_->setObjectName(QStringLiteral("editorCommand"));
    editorCommand_->setPlaceholderText(QStringLiteral("the desktop's default application"));
    editorCommand_->setToolTip(
        QStringLiteral(
            "The command that opens an error's place, with {file}, {line} and {column} where they "
            "go (kate --line {line} --column {column} {file}); empty: the desktop's default "
            "application for the file. Kept in %1.")
            .arg(editorSettingsPath_));
    connect(editorCommand_, &QLineEdit::editingFinished, this, &BuildOutputWindow::saveEditor);
    // Only what the user typed here is written back: editor.cfg may be edited by hand while
    // the window is open, and that edit stands until the user types again.
    connect(editorCommand_, &QLineEdit::textEdited, this, [this] { editorTyped_ = true; });
    editorMessage_ = label("editorMessage");

    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(fontNotice_, 1);
    fontRow->addWidget(copyFont_);
    auto* editorRow = new QHBoxLayout;
    auto* editorLabel = new QLabel(QStringLiteral("&Editor:"), this);
    editorLabel->setBuddy(editorCommand_);
    editorRow->addWidget(editorLabel);
    editorRow->addWidget(editorCommand_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(commandLine_);
    layout->addWidget(runningBuilds_);
    layout->addWidget(errorPlace_);
    layout->addLayout(fontRow);
    layout->addWidget(output_, 1);
    layout->addWidget(status_);
    layout->addLayout(editorRow);
    layout->addWidget(editorMessage_);
    resize(preferredSize);
    // Enter opens the place wherever the focus is: a field, a link or the output would
    // otherwise take the key for itself.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    look::placeWhenFirstShown(this,
                              [this](const QMargins& frame) { return firstPlacement(frame); });
    draw();
}

QRect BuildOutputWindow::firstPlacement(const QMargins& publishedFrame) const {
    // Until the window manager has framed this window, its frame is taken to be the main
    // window's, which the same manager drew.
    const QMargins frame =
        !publishedFrame.isNull() || !mainWindow_ ? publishedFrame : look::knownFrame(mainWindow_);
    const QSize least = minimumSizeHint().expandedTo(minimumSize()).grownBy(frame);
    const QSize wanted = preferredSize.grownBy(frame);
    QRect area;
    QSize frameSize;
    QPoint frameAt;
    if (mainWindow_ && mainWindow_->isVisible()) {
        // Beside the main window on its screen, so that its fields stay in sight.
        area = look::placementArea(mainWindow_);
        const QRect mainFrame = mainWindow_->geometry() + look::knownFrame(mainWindow_);
        frameSize = message_boxes::besideFrameSize(area, mainFrame, wanted, least);
        frameAt = message_boxes::besideFramePosition(area, mainFrame, frameSize);
    } else {
        // The main window waits in the notification area: where the user is, on the screen
        // under the pointer.
        const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        area = screen && !screen->availableGeometry().isEmpty() ? screen->availableGeometry()
                                                                : look::placementArea(this);
        frameSize = wanted.boundedTo(area.size());
        frameAt = look::centredFramePosition(area, frameSize);
    }
    return {frameAt + QPoint(frame.left(), frame.top()), frameSize.shrunkBy(frame)};
}

void BuildOutputWindow::draw() {
    commandLine_->setText(loop_.commandLineText());
    const QString running = loop_.runningText();
    runningBuilds_->setText(running);
    runningBuilds_->setVisible(!running.isEmpty());

    const QString result = loop_.resultText();
    // Escaped in both branches, because the label reads rich text: a "<" in a message would
    // otherwise start a tag. The target "place" is only a token; openErrorPlace() asks the loop
    // for the file and line when the link is used.
    errorPlace_->setText(
        loop_.firstError() ? QStringLiteral("<a href=\"place\">%1</a>").arg(result.toHtmlEscaped())
                           : result.toHtmlEscaped());
    errorPlace_->setVisible(!result.isEmpty());

    const QString font = loop_.missingFontText();
    fontNotice_->setText(font);
    fontNotice_->setVisible(!font.isEmpty());
    copyFont_->setVisible(!font.isEmpty());

    showOutput(loop_.outputText());
    status_->setText(loop_.statusText());
}

void BuildOutputWindow::showOutput(const QString& text) {
    if (text == shownOutput_)
        return;
    QScrollBar* scroll = output_->verticalScrollBar();
    const bool atEnd = scroll->value() == scroll->maximum();
    const bool more = !shownOutput_.isEmpty() && text.startsWith(shownOutput_);
    if (more) {
        // More of the same build: added at the end, so that what the user has selected or
        // scrolled to stays where it is.
        QTextCursor end(output_->document());
        end.movePosition(QTextCursor::End);
        end.insertText(
            brokenForShowing(QStringView(text).sliced(shownOutput_.size()), shownColumn_));
    } else {
        shownColumn_ = 0;
        output_->setPlainText(brokenForShowing(text, shownColumn_));
    }
    shownOutput_ = text;
    if (atEnd || !more)
        scroll->setValue(scroll->maximum());
}

void BuildOutputWindow::present() {
    draw();
    if (isMinimized())
        showNormal();
    showAboveFocusedWindow(this, KeyboardFocus::StaysWhereItIs);
}

void BuildOutputWindow::keyPressEvent(QKeyEvent* event) {
    if (!opensThePlace(*event))
        QWidget::keyPressEvent(event);
}

bool BuildOutputWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && opensThePlace(*static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool BuildOutputWindow::opensThePlace(const QKeyEvent& event) {
    // In the editor field too: the command typed is kept first (openErrorPlace saves it), and
    // the place opens once. A key held down opens it once, not once per repeat.
    if (!isEnter(event) || !loop_.firstError())
        return false;
    if (!event.isAutoRepeat())
        openErrorPlace();
    return true;
}

void BuildOutputWindow::openErrorPlace() {
    const std::optional<CompilerError>& error = loop_.firstError();
    if (!error)
        return;
    // What the user typed and has not yet left the field with counts; else the file as it is
    // now, hand edits among it.
    saveEditor();
    if (!editorTyped_)
        editorCommand_->setText(loadEditorCommand(editorSettingsPath_));
    const std::optional<QString> failure =
        openInEditor(error->file, error->line, error->column, editorSettingsPath_);
    editorMessage_->setText(failure.value_or(QString()));
}

void BuildOutputWindow::saveEditor() {
    if (!editorTyped_)
        return;
    const QString command = editorCommand_->text().trimmed();
    if (command == loadEditorCommand(editorSettingsPath_)) {
        editorTyped_ = false;
        return;
    }
    const std::optional<QString> failure = saveEditorCommand(editorSettingsPath_, command);
    editorTyped_ = failure.has_value();
    editorMessage_->setText(failure.value_or(QString()));
}

void BuildOutputWindow::copyFont() {
    const QString destination = loop_.missingFontPath();
    if (destination.isEmpty()) {
        // A click that came after another build found the font there: nothing to copy.
        draw();
        return;
    }
    const std::optional<QString> failure = loop_.copyMissingFont();
    editorMessage_->setText(failure.value_or(QStringLiteral("Copied wine's coure.fon to %1.")
                                                 .arg(QDir::toNativeSeparators(destination))));
    draw();
}

BuildOutput::BuildOutput(const QString& cfgPath, QWidget* mainWindow)
    : editorSettingsPath_(editorSettingsPathBeside(cfgPath))
    , mainWindow_(mainWindow) {
    QObject::connect(&loop_, &BuildLoop::newestChanged, &loop_,
                     [this](bool, bool justEnded) { onNewestChanged(justEnded); });
    QObject::connect(&loop_, &BuildLoop::othersChanged, &loop_, [this] {
        if (window_ && window_->isVisible())
            window_->draw();
    });
}

// Defined here, where BuildOutputWindow is a complete type, as unique_ptr needs to delete it.
BuildOutput::~BuildOutput() = default;

void BuildOutput::watch(CompilerRun* run, const QString& commandLine, BuildAction action,
                        const QString& compiler) {
    // A key press always wins: a check on save never takes the window from a build that
    // still runs (a game writing, a compile the user waits for).
    if (action == BuildAction::Check && loop_.hasBuild() &&
        loop_.newestAction() != BuildAction::Check && !loop_.newestHasEnded())
        return;
    loop_.add(run, commandLine, action, compiler);
}

void BuildOutput::onNewestChanged(bool justEnded) {
    // News comes to the front, open or closed, where the user sees it: once while a build
    // runs, and again at its end. Open, the window follows every other build where it stands.
    const bool news =
        loop_.hasSomethingToSay() && (presented_ != loop_.newestNumber() || justEnded);
    if (!news) {
        if (window_ && window_->isVisible())
            window_->draw();
        return;
    }
    // Made at the first build that has something to say; one window for every build.
    if (!window_)
        window_ = std::make_unique<BuildOutputWindow>(loop_, editorSettingsPath_, mainWindow_);
    presented_ = loop_.newestNumber();
    window_->present();
}
