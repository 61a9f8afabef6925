#pragma once

// What real editors and the desktop make of a *.bb file: the filetype vim and Neovim give it,
// the MIME type xdg-mime gives it. With the sources they are asked about: Blitz ones and
// BitBake recipes, all named *.bb.

#include "test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace editor_probe {

// What Geany keeps of its session (the open files, FILE_NAME_n=...) in its configuration folder
// `config`: from Geany 2.0 on in "session.conf", before in "geany.conf".
inline QByteArray geanySession(const QString& config) {
    const QString split = QDir(config).filePath(QStringLiteral("session.conf"));
    return readFile(QFileInfo::exists(split) ? split
                                             : QDir(config).filePath(QStringLiteral("geany.conf")));
}

struct Source {
    const char* name; // below the folder the sources are laid in
    QByteArray content;
    bool blitz;
};

// Every Blitz one ends with a comment line; each BitBake one is told in another way.
inline const Source sources[] = {
    {"game/main.bb", "; A game\nGraphics 640,480\nPrint \"a;b\"\n; the end\n", true},
    {"game/other.bb", "Include \"main.bb\"\nFunction Add#(a#, b#)\nEnd Function\n; end\n", true},
    {"recipes/hello_1.0.bb", "SUMMARY = \"Hello\"\nLICENSE = \"MIT\"\ninherit autotools\n", false},
    {"recipes/commented_1.0.bb",
     "# A recipe's comment header\n\nDESCRIPTION = \"Hello\"\nLICENSE = \"MIT\"\n", false},
    // Nothing in it says BitBake, but the layer it is in does.
    {"meta-game/recipes-x/game/game.bb", "Graphics 640,480\n", false},
};

// Lays the sources and a BitBake layer's conf/layer.conf in `folder`.
inline bool laySources(const QString& folder) {
    bool laid = QDir().mkpath(QDir(folder).filePath(QStringLiteral("meta-game/conf"))) &&
                writeFile(QDir(folder).filePath(QStringLiteral("meta-game/conf/layer.conf")),
                          "BBPATH .= \":${LAYERDIR}\"\n");
    for (const Source& source : sources) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(source.name));
        laid = laid && QDir().mkpath(QFileInfo(path).path()) && writeFile(path, source.content);
    }
    return laid;
}

struct Outcome {
    int exitCode = -1;
    QString out;
};

inline Outcome runIn(const QProcessEnvironment& environment, const QString& program,
                     const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll()).trimmed()};
}

// What "vim" or "nvim" makes of `file` with the user's own folders of `environment` (HOME,
// XDG_DATA_HOME) and `runtimeFirst`, if not empty, before them: its filetype, its syntax and
// the syntax group of the last line's start, and its makeprg, blank-separated.
inline QString editorView(const QString& editor, const QString& file,
                          const QProcessEnvironment& environment,
                          const QString& runtimeFirst = {}) {
    QTemporaryDir out;
    const QString result = out.filePath(QStringLiteral("result"));
    QStringList arguments = {QStringLiteral("-Es"),  QStringLiteral("-N"), QStringLiteral("-u"),
                             QStringLiteral("NONE"), QStringLiteral("-i"), QStringLiteral("NONE")};
    if (editor == QLatin1String("nvim"))
        arguments.prepend(QStringLiteral("--headless"));
    if (!runtimeFirst.isEmpty())
        arguments << QStringLiteral("--cmd") << QStringLiteral("set rtp^=") + runtimeFirst;
    arguments << QStringLiteral("+filetype plugin on") << QStringLiteral("+syntax on")
              << QStringLiteral("+edit ") + file
              << QStringLiteral("+call writefile([&filetype . ' ' . get(b:, 'current_syntax', "
                                "'-') . ' ' . synIDattr(synID(line('$'), 1, 1), 'name') . ' ' "
                                ". &makeprg], '%1')")
                     .arg(result)
              << QStringLiteral("+qa!");
    const Outcome ran = runIn(environment, editor, arguments);
    const QString view = QString::fromUtf8(readFile(result)).trimmed();
    return view.isEmpty() ? QStringLiteral("(%1 said: %2)").arg(editor, ran.out) : view;
}

// What vim or Neovim should make of a source: a Blitz one is blitzbasic, highlighted by its
// syntax (its last line a comment, where it has one), and checked by :make; a recipe stays
// BitBake.
inline bool viewsAsItShould(const QString& view, bool blitz, bool empty = false) {
    if (!blitz)
        return view.startsWith(QLatin1String("bitbake "));
    return view == QStringLiteral("blitzbasic blitzbasic %1 zandrell --check %:S")
                       .arg(empty ? QString() : QStringLiteral("blitzComment"));
}

inline bool available(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace editor_probe
