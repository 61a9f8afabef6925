#pragma once

#include "command_syntax.h"
#include "settings.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class CompilerRun;

// The commands of the compiler that builds the user's programs, as its "+k" lists them. Each
// compiler file is asked once: its listing is kept in the user's cache folder with the
// file's path, size and time, and asked again only when the file is another.
class CommandCatalog : public QObject {
    Q_OBJECT

public:
    // How long a listing may take (wine's first start included) before it is given up.
    static constexpr int listingTimeoutMs = 60000;

    explicit CommandCatalog(QObject* parent = nullptr);
    ~CommandCatalog() override;

    // The commands become those of the compiler that `settings` build with: at once when
    // they are known, else once its listing ends (none meanwhile).
    void useCompilerOf(const Settings& settings);

    const QList<CommandSyntax>& commands() const { return commands_; }
    // Whether a compiler is being asked for its commands.
    bool isListing() const { return !listing_.isNull(); }
    // The command of that name (in any letter case), or null.
    const CommandSyntax* find(QStringView name) const;

signals:
    void changed();

private:
    void take(const QString& key, const QString& listing);
    void listingEnded();

    QString key_;         // the compiler file's identity, of the commands held
    QString listingKey_;  // that of the compiler being asked
    QString listingPath_; // its cache file
    QPointer<CompilerRun> listing_;
    QTimer listingTimeout_;
    QList<CommandSyntax> commands_;
    QHash<QString, qsizetype> byName_; // lower case
};

// The cache file of a compiler's listing.
QString commandCacheFolder();
