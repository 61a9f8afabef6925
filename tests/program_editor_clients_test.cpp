// zandrell --lsp in the editors' own clients, headless: Neovim's built-in client shows the
// compiler's error at its line and column, completes Graphics3D with its syntax and clears the
// error when the fixed file is saved; Emacs's eglot shows it on its line through Flymake.
#include "launcher_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace launcher_fixture;

namespace {

struct Editor {
    QString result;
    QString standardError;
};

// The launcher's folder with main.bb, its source, whose line 3 has the stand-in's error at
// column 7; the editor run on it with the client script, whose path stands for SCRIPT in
// `arguments`.
Editor runEditor(Launcher& launcher, const QString& program, const QStringList& arguments,
                 const QString& scriptPath) {
    const QDir folder(launcher.folder());
    const QString source = folder.filePath("main.bb");
    writeFile(source, "Graphics3D 640, 480\nPrint 2\nPrint (\n");
    writeFile(launcher.cfgPath(), QStringLiteral("/nowhere/blitz2d\r\n%1\r\n\r\n%2\r\n2\r\n")
                                      .arg(launcher.compiler().path(), source)
                                      .toLocal8Bit());
    launcher.compiler().setOutput("Compiling...\n\"" + source.toLocal8Bit() +
                                  "\":3:7:3:8:Expecting expression\n");
    launcher.compiler().setExitStatus(255);
    QTemporaryDir home;
    QProcess editor;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert("HOME", home.path());
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    environment.insert("XDG_STATE_HOME", home.filePath("state"));
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("ZANDRELL", folder.filePath("zandrell"));
    environment.insert("FOLDER", folder.path());
    environment.insert("SOURCE", source);
    environment.insert("COMPILER", launcher.compiler().path());
    environment.insert("RESULT", folder.filePath("result"));
    editor.setProcessEnvironment(environment);
    editor.setWorkingDirectory(folder.path());
    QStringList withScript = arguments;
    withScript.replaceInStrings(QStringLiteral("SCRIPT"), scriptPath);
    editor.start(program, withScript);
    if (!editor.waitForFinished(3 * patienceMs)) {
        editor.kill();
        editor.waitForFinished();
    }
    return {QString::fromUtf8(readFile(folder.filePath("result"))),
            QString::fromLocal8Bit(editor.readAllStandardError())};
}

} // namespace

class ProgramEditorClientsTest : public QObject {
    Q_OBJECT

private slots:
    void neovim();
    void eglot();
};

void ProgramEditorClientsTest::neovim() {
    if (QStandardPaths::findExecutable("nvim").isEmpty())
        QSKIP("Neovim is not installed (scripts/install-deps.sh test installs it)");
    Launcher launcher(Launcher::WithStandIn{});
    const Editor run = runEditor(
        launcher, "nvim", {"--headless", "-u", "NONE", "-i", "NONE", "-n", "-c", "luafile SCRIPT"},
        ZANDRELL_NEOVIM_CLIENT);
    const QJsonObject result = QJsonDocument::fromJson(run.result.toUtf8()).object();
    QVERIFY2(!result.contains("error"), qPrintable(run.result + run.standardError));
    const QJsonObject diagnostic = result.value("diagnostic").toObject();
    // Neovim counts from 0.
    QCOMPARE(diagnostic.value("lnum").toInt(-1), 2);
    QCOMPARE(diagnostic.value("col").toInt(-1), 6);
    QCOMPARE(diagnostic.value("message"), "Expecting expression");
    QCOMPARE(result.value("completion"), "Graphics3D width,height[,depth][,mode]");
    QCOMPARE(result.value("cleared"), true);
}

void ProgramEditorClientsTest::eglot() {
    if (QDir("/usr/share/emacs/site-lisp/elpa").entryList({"eglot-*"}).isEmpty())
        QSKIP("eglot is not installed (scripts/install-deps.sh test installs elpa-eglot)");
    Launcher launcher(Launcher::WithStandIn{});
    const Editor run =
        runEditor(launcher, "emacs", {"-Q", "--batch", "-l", "SCRIPT"}, ZANDRELL_EGLOT_CLIENT);
    QCOMPARE(run.result, "3:6:blitzcc: Expecting expression");
}

QTEST_GUILESS_MAIN(ProgramEditorClientsTest)
#include "program_editor_clients_test.moc"
