#include "build_output_window.h"

#include "build_output.h"
#include "compiler_run.h"
#include "pictures.h"
#include "window_raise.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// What wine says when it makes a new prefix, which takes it many seconds.
constexpr auto winePreparing = "wine: created the configuration directory";

QString statusOf(const CompilerRun& run, BuildAction action) {
    QString status;
    if (!run.hasEnded())
        status = run.output().contains(winePreparing)
                     ? QStringLiteral("Running: wine is preparing its configuration, which takes "
                                      "a while the first time.")
                     : QStringLiteral("Running.");
    else if (run.endingSignal() != 0)
        status = QStringLiteral("Ended by signal %1 (%2).")
                     .arg(run.endingSignal())
                     .arg(run.endingSignalName());
    else
        status = QStringLiteral("Exit status %1.").arg(run.exitStatus());
    if (action == BuildAction::Exe && run.succeeded() && !run.driveC().isEmpty())
        status += QStringLiteral("\nThe executable is %1.")
                      .arg(QDir::toNativeSeparators(
                          QDir::cleanPath(run.driveC() + QStringLiteral("/bin.exe"))));
    if (run.outputWasCut())
        status += QStringLiteral("\nOnly the first %1 bytes of the output are shown.")
                      .arg(CompilerRun::outputLimit);
    return status;
}

QString placeOf(const std::optional<CompilerError>& error) {
    if (!error)
        return {};
    return QStringLiteral("Error in \"%1\", line %2, column %3: %4")
        .arg(error->file)
        .arg(error->line)
        .arg(error->column)
        .arg(error->message);
}

// Something the user must see: a failure, an error line, a long wait for wine, or where
// F7's executable landed.
bool hasSomethingToShow(const CompilerRun& run, BuildAction action) {
    if (run.hasEnded() && !run.succeeded())
        return true;
    if (run.output().contains(winePreparing))
        return true;
    if (action == BuildAction::Exe && run.succeeded() && !run.driveC().isEmpty())
        return true;
    return firstCompilerError(run.outputText()).has_value();
}

} // namespace

BuildOutputWindow::BuildOutputWindow()
    : QWidget(nullptr, Qt::Window) {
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
    status_ = label("status");
    errorPlace_ = label("errorPlace");
    QFont bold = errorPlace_->font();
    bold.setBold(true);
    errorPlace_->setFont(bold);
    output_ = new QPlainTextEdit(this);
    output_->setObjectName(QStringLiteral("output"));
    output_->setReadOnly(true);
    output_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    output_->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(commandLine_);
    layout->addWidget(errorPlace_);
    layout->addWidget(output_, 1);
    layout->addWidget(status_);
    resize(560, 280);
}

void BuildOutputWindow::present(CompilerRun* run, const QString& commandLine, BuildAction action) {
    shown_ = run;
    action_ = action;
    commandLine_->setText(commandLine +
                          (run->throughWine() ? QStringLiteral("   (through wine)") : QString()));
    refresh(run);
    if (isMinimized())
        showNormal();
    showAboveFocusedWindow(this, KeyboardFocus::StaysWhereItIs);
}

void BuildOutputWindow::refresh(CompilerRun* run) {
    if (!isShowing(run))
        return;
    const QString text = run->outputText();
    if (output_->toPlainText() != text) {
        output_->setPlainText(text);
        output_->verticalScrollBar()->setValue(output_->verticalScrollBar()->maximum());
    }
    const QString place = placeOf(firstCompilerError(text));
    errorPlace_->setText(place);
    errorPlace_->setVisible(!place.isEmpty());
    status_->setText(statusOf(*run, action_));
}

BuildOutput::BuildOutput() = default;
BuildOutput::~BuildOutput() = default;

void BuildOutput::watch(CompilerRun* run, const QString& commandLine, BuildAction action) {
    if (!run)
        return;
    // While it runs, a build is shown once; closed meanwhile, it shows again at its end.
    const auto update = [this, run, commandLine, action](bool atEnd) {
        const bool shown = window_ && window_->isShowing(run);
        if (shown && (!atEnd || window_->isVisible())) {
            window_->refresh(run);
            return;
        }
        if (!hasSomethingToShow(*run, action))
            return;
        // Made at the first build that has something to say; one window for every build.
        if (!window_)
            window_ = std::make_unique<BuildOutputWindow>();
        window_->present(run, commandLine, action);
    };
    QObject::connect(run, &CompilerRun::outputArrived, &receiver_, [update] { update(false); });
    QObject::connect(run, &CompilerRun::finished, &receiver_, [update] { update(true); });
}
