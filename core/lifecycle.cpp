#include "lifecycle.h"

#include "error_output.h"

#include "guarded_file.h"
#include "program_folder.h"

#include <QDir>

#include <cstdio>

namespace {

// The file as a later read of it returns it: no more than the reads look at.
QByteArray asRead(const QByteArray& content) {
    return content.left(settingsSizeLimit + 1);
}

} // namespace

Lifecycle::Lifecycle() = default;
Lifecycle::~Lifecycle() = default;

bool Lifecycle::startUp(const QString& appFolder, QString* error) {
    cfgPath_ = settingsPathIn(appFolder);
    file_ = std::make_unique<GuardedFile>(cfgPath_);
    QByteArray content;
    std::optional<LoadedSettings> loaded = readSettingsFile(*file_, error, &content);
    if (!loaded)
        return false;
    settings_ = savedSettings_ = loaded->settings;
    form_ = loaded->form;
    fileContent_ = content;
    return true;
}

QString Lifecycle::cfgPath() const {
    return shownPath(cfgPath_);
}

Lifecycle::Saved Lifecycle::save(QString* message) {
    message->clear();
    if (!file_) {
        *message = QStringLiteral("No settings file was read, so none is saved.");
        return Saved::Failed;
    }
    // Another program may have written the file since the launcher did: its version is never
    // written over. (A save in the very moment between this look and the write below can
    // still be lost; no lock is shared with editors.)
    QString why;
    const std::optional<QByteArray> now = file_->read(settingsSizeLimit, &why);
    if (!now && why != QLatin1String(fileMissing)) {
        *message = QStringLiteral("Cannot save the settings file \"%1\": it cannot be read to see "
                                  "whether another program has changed it (%2).")
                       .arg(QDir::toNativeSeparators(cfgPath()), why);
        return Saved::Failed;
    }
    if (now && *now != fileContent_) {
        if (std::optional<QString> told = takeOutsideChange(*now))
            *message = *told;
        return Saved::ChangedOutside;
    }
    // The same as the launcher left it, or deleted (then written anew).
    SettingsFileForm written;
    const std::optional<QByteArray> content =
        serializeSettings(settings_, form_, message, &written);
    if (!content || !writeSettingsFile(*file_, *content, message))
        return Saved::Failed;
    form_ = written;
    fileContent_ = asRead(*content);
    savedSettings_ = settings_;
    return Saved::Yes;
}

bool Lifecycle::keptNowhere() const {
    return hasUnsavedChanges() && keptSettings_ != settings_;
}

std::optional<QString> Lifecycle::takeOutsideChange(const QByteArray& content) {
    QString invalid;
    const std::optional<LoadedSettings> loaded = parseSettingsFile(content, &invalid);
    const bool unsaved = hasUnsavedChanges();
    QString notKept;
    if (unsaved && keptSettings_ != settings_) {
        std::optional<QByteArray> bytes = serializeSettings(settings_, form_, nullptr);
        if (keep(bytes ? *bytes : serializeSettings(settings_), &notKept))
            keptSettings_ = settings_;
    }
    const bool takenIn = loaded && !keptNowhere();
    if (takenIn) {
        settings_ = savedSettings_ = loaded->settings;
        form_ = loaded->form;
        fileContent_ = content;
        saveFailureTold_ = false;
        if (!unsaved)
            return std::nullopt; // the settings follow the file, as if read at start
    }

    const QString file = QDir::toNativeSeparators(cfgPath());
    QString text =
        loaded ? QStringLiteral("The settings file \"%1\" was changed by another program while "
                                "the launcher held changes that it had not saved.")
                     .arg(file)
               : QStringLiteral("The settings file \"%1\" was changed by another program and is "
                                "not valid now: %2.")
                     .arg(file, invalid);
    text += QStringLiteral(" It is left as that program wrote it");
    if (takenIn)
        text += QStringLiteral(", and the window shows it now");
    const QString kept = QDir::toNativeSeparators(shownPath(keptPath()));
    if (!unsaved)
        text += QStringLiteral("; the launcher goes on with its settings, and takes the file in "
                               "once it is valid.");
    else if (!keptNowhere())
        text += QStringLiteral("; the launcher's settings are kept in \"%1\".").arg(kept);
    else
        text += QStringLiteral("; the launcher's settings could not be kept in \"%1\" (%2), and "
                               "stay in the window, unsaved.")
                    .arg(kept, notKept);
    // A file left as it is comes back at every look: it is told once.
    if (!takenIn && content == toldOutsideContent_ && text == toldOutsideText_)
        return std::nullopt;
    toldOutsideContent_ = content;
    toldOutsideText_ = text;
    sayOnStandardError(text);
    return text;
}

namespace {

constexpr int keptNames = 10;

QString keptName(const QString& cfgPath, int number) {
    return cfgPath + QStringLiteral(".launcher") +
           (number > 1 ? QStringLiteral("-%1").arg(number) : QString());
}

} // namespace

QString Lifecycle::keptPath() const {
    return keptFile_ ? keptFile_->path() : keptName(cfgPath_, 1);
}

bool Lifecycle::keep(const QByteArray& content, QString* why) {
    if (keptFile_ && keptFile_->writeOwn(content, why))
        return true;
    if (keptFile_ && *why != QLatin1String(fileTaken))
        return false;
    // The first write, or the file made before was taken away: a name another file does not
    // have.
    for (int number = 1; number <= keptNames; ++number) {
        auto file = std::make_unique<GuardedFile>(keptName(cfgPath_, number));
        if (file->writeOwn(content, why)) {
            keptFile_ = std::move(file);
            return true;
        }
        if (*why != QLatin1String(fileTaken))
            return false;
    }
    *why = QStringLiteral("other files have that name and the next ones, up to \"%1\"")
               .arg(QDir::toNativeSeparators(shownPath(keptName(cfgPath_, keptNames))));
    return false;
}

std::optional<QString> Lifecycle::followFile() {
    if (!file_ || shutDown_)
        return std::nullopt;
    QString why;
    const std::optional<QByteArray> now = file_->read(settingsSizeLimit, &why);
    // Not there for a moment (an editor saving by delete and write), or as the launcher left it.
    if (!now || *now == fileContent_)
        return std::nullopt;
    return takeOutsideChange(*now);
}

std::optional<QString> Lifecycle::updateSettings(const std::function<void(Settings&)>& change) {
    Settings changed = settings_;
    change(changed);
    if (changed == settings_)
        return std::nullopt;
    QString refusal;
    if (!serializeSettings(changed, form_, &refusal))
        return refusal;
    settings_ = changed;

    QString message;
    switch (save(&message)) {
    case Saved::Yes:
        saveFailureTold_ = false;
        return std::nullopt;
    case Saved::ChangedOutside:
        return message.isEmpty() ? std::nullopt : std::optional<QString>(message);
    case Saved::Failed:
        break;
    }
    sayOnStandardError(message);
    if (saveFailureTold_)
        return std::nullopt;
    saveFailureTold_ = true;
    return message;
}

bool Lifecycle::shutDown(const ShutdownSteps& steps) {
    if (shutDown_)
        return false;
    shutDown_ = true;

    QString message;
    const Saved saved = save(&message);
    // Settings kept nowhere are lost now; an outside version of the file kept, with the
    // launcher's settings beside it, loses nothing.
    if (saved == Saved::Failed || (saved == Saved::ChangedOutside && keptNowhere())) {
        exitCode_ = 1;
        if (message.isEmpty())
            message = toldOutsideText_;
        if (saved == Saved::Failed)
            sayOnStandardError(message);
        if (steps.reportSaveFailure)
            steps.reportSaveFailure(message);
    }
    if (steps.removeTrayIcon)
        steps.removeTrayIcon();
    if (steps.releaseHotkeys)
        steps.releaseHotkeys();
    if (steps.exitProgram)
        steps.exitProgram();
    return true;
}
