// zandrell --lsp, driven as a client drives it: framing and bad input never hang, crash or
// write a file; the compiler's first error lands on the file and place it names (in the
// client's column encoding), an included file's error on that file and its Include line;
// a newer save replaces a running check; a client gone leaves no compiler running; the
// compiler's "+k" is asked once per compiler file; completion, signatures, hover, symbols
// and definitions know the commands and the program's own names across its includes.
#include "lsp_client.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace launcher_fixture;

namespace {

// The one code here from the language server protocol; the three below are JSON-RPC's own.
constexpr int serverNotInitialized = -32002;
constexpr int parseError = -32700;
constexpr int invalidRequest = -32600;
constexpr int methodNotFound = -32601;

// A launcher folder whose Blitz3D compiler is the stand-in and whose source is `source`.
void setSource(Launcher& launcher, const QString& source) {
    // The settings file is one entry a line: Blitz2D, Blitz3D, BlitzPlus (empty here), the source,
    // and last the number of the current compiler, counted from 1, so 2 makes Blitz3D current.
    // Both values go into one arg() call, so a "%1" inside a path is not replaced in turn.
    writeFile(launcher.cfgPath(), QStringLiteral("/nowhere/blitz2d\r\n%1\r\n\r\n%2\r\n2\r\n")
                                      .arg(launcher.compiler().path(), source)
                                      .toLocal8Bit());
}

// The stand-in's answer to -c: the compiler's own error line, and its status.
void failWith(Launcher& launcher, const QString& file, int line, int column,
              const QByteArray& message) {
    launcher.compiler().setOutput("Compiling...\n\"" + file.toLocal8Bit() +
                                  "\":" + QByteArray::number(line) + ':' +
                                  QByteArray::number(column) + ':' + QByteArray::number(line) +
                                  ':' + QByteArray::number(column + 1) + ':' + message + '\n');
    // The error needs the failing status as well as the text; both stay in force for later checks
    // until pass() replaces them.
    launcher.compiler().setExitStatus(255);
}

// Undoes failWith(): output and status are both set, since either one left over would still tell
// of the failure.
void pass(Launcher& launcher) {
    launcher.compiler().setOutput("Compiling...\n");
    launcher.compiler().setExitStatus(0);
}

// The arguments of each compile check so far, oldest first. Calls with "+k", which ask for the
// command list, are left out, so that the counts in the tests do not depend on whether that list
// came from the cache.
QList<QStringList> checks(Launcher& launcher) {
    QList<QStringList> found;
    for (const QStringList& arguments : launcher.calls()) {
        // value(0) gives an empty string for a call without arguments, where at(0) would assert.
        if (arguments.value(0) == "-c")
            found << arguments;
    }
    return found;
}

// The folder's entries but the stand-in's own records.
QStringList entriesOf(const QString& folder) {
    // Names of one level only, without hidden entries. A FIFO is not among them either, since QDir
    // lists those only with QDir::System.
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The dot matters: the compiler's own file "blitzcc" stays in the list, only names such as
    // "blitzcc.something" go.
    entries.removeIf([](const QString& name) { return name.startsWith("blitzcc."); });
    return entries;
}

// Signal 0 sends nothing and only asks whether the process exists. A process that has ended but
// has not been waited for still exists, so its state in /proc is read too: it follows the name's
// closing bracket, and Z means ended.
bool isRunning(qint64 pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 &&
           !readFile(QStringLiteral("/proc/%1/stat").arg(pid)).contains(") Z ");
}

// An error reply, or one whose result is no object with "items", gives an empty list instead of a
// failure, so that callers can ask again until a label turns up.
QStringList labelsOf(const QJsonObject& reply) {
    QStringList labels;
    for (const QJsonValue item : reply.value("result").toObject().value("items").toArray())
        labels << item.toObject().value("label").toString();
    return labels;
}

// The first item with this label, or an empty object; the caller's comparison of a field then
// fails with a readable message.
QJsonObject itemNamed(const QJsonObject& reply, const QString& label) {
    for (const QJsonValue item : reply.value("result").toObject().value("items").toArray()) {
        if (item.toObject().value("label") == label)
            return item.toObject();
    }
    return {};
}

} // namespace

// Each test starts its own launcher folder, compiler and server process, and sets up files,
// settings and the compiler's answer before it opens a document, because opening already starts a
// check.
class ProgramLanguageServerTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds the rows of a test by the suffix _data, so the two names have to change
    // together.
    void badInput_data();
    void badInput();
    void documentsNoCompilerReads_data();
    void documentsNoCompilerReads();
    void errorLandsOnItsPlace_data();
    void errorLandsOnItsPlace();
    void includedFilesErrorGoesToThatFile();
    void includeAddedLaterIsFollowed();
    void newerSaveReplacesTheRunningCheck();
    void clientGoneLeavesNoCompiler();
    void commandListIsAskedOncePerCompiler();
    void commandsAndTheProgramsNames();

private:
    // Shared by the tests that do not care whether "+k" is asked again.
    // commandListIsAskedOncePerCompiler() counts those calls and so brings an empty cache of its
    // own.
    QTemporaryDir cache_;
};

// Two kinds of row: with an error code, the server must answer with it and go on; with 0, it must
// end with status 1. This column decides where `said` is looked for: in the reply's message for
// the first kind, on standard error for the second.
void ProgramLanguageServerTest::badInput_data() {
    QTest::addColumn<bool>("initializeFirst");
    QTest::addColumn<QByteArray>("input");
    // Whether the client closes its end after the input. Where it stays open, the server has to
    // reach its verdict from the bytes it already has.
    QTest::addColumn<bool>("closeInput");
    // The reply's error code when the server goes on; 0 when it ends, saying `said`.
    QTest::addColumn<int>("errorCode");
    // Empty means that standard error must be empty too, not that anything goes.
    QTest::addColumn<QString>("said");
    // The length is counted in bytes, as the header wants it: "[1, 2]" is sent with
    // Content-Length: 6. With a correct length around a bad body, the server can tell where the
    // next message starts and go on.
    const auto framed = [](const QByteArray& body) {
        return "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    QTest::newRow("malformed JSON")
        << true << framed("{\"jsonrpc\": \"2.0\", \"id\": 7,") << false << parseError << "not JSON";
    // The bytes FF and FE occur nowhere in UTF-8, while the framing and the JSON around them are
    // in order.
    QTest::newRow("text not UTF-8")
        << true << framed("{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"x\xff\xfe\"}") << false
        << parseError << "not UTF-8";
    // Sound JSON, but an array of numbers, so the code differs from that of text that cannot be
    // parsed.
    QTest::newRow("not a request")
        << true << framed("[1, 2]") << false << invalidRequest << "not a request";
    QTest::newRow("unknown method")
        << true << framed("{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"zandrell/unknown\"}") << false
        << methodNotFound << "zandrell/unknown";
    QTest::newRow("before initialize")
        << false
        << framed("{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"textDocument/hover\",\"params\":{}}")
        << false << serverNotInitialized << "initialize comes first";
    // Without a length nothing tells where the next message begins, so this row expects the end of
    // the server and not an error reply.
    QTest::newRow("no Content-Length")
        << true << QByteArray("Content-Type: application/json\r\n\r\n{}") << false << 0
        << "without Content-Length";
    // The pipe stays open: the server must not wait for the bytes it will not read.
    QTest::newRow("a length of gigabytes")
        << true << QByteArray("Content-Length: 4000000000\r\n\r\n{\"jsonrpc\"") << false << 0
        << "4000000000 bytes, more than the 64 MiB";
    // The body sent is {"id": and so 6 bytes long; the other 94 can no longer come once the pipe
    // is closed.
    QTest::newRow("a message cut short")
        << true << QByteArray("Content-Length: 100\r\n\r\n{\"id\":") << true << 0
        << "ended 6 bytes into a message of 100";
    // Leaving without shutdown and exit still gives status 1, but there is nothing to complain
    // about.
    QTest::newRow("the client closes its pipe") << true << QByteArray() << true << 0 << "";
}

// Sends one row's bytes as they are and follows the branch its error code selects; both branches
// end with the server gone, and the checks after them hold for both.
void ProgramLanguageServerTest::badInput() {
    QFETCH(bool, initializeFirst);
    QFETCH(QByteArray, input);
    QFETCH(bool, closeInput);
    QFETCH(int, errorCode);
    QFETCH(QString, said);
    Launcher launcher(Launcher::WithStandIn{});
    // Taken before the server starts, so that a file written while starting would show as well.
    const QStringList before = entriesOf(launcher.folder());
    LspClient client(launcher, cache_.path());
    if (initializeFirst)
        QVERIFY(client.initialize().contains("result"));
    client.sendRaw(input);
    // QProcess closes the channel only after it has written what is pending, so the input above
    // still arrives whole.
    if (closeInput)
        client.process().closeWriteChannel();
    if (errorCode != 0) {
        // Looks for any error and not for the reply to id 7: from a body that cannot be parsed the
        // server has no id to answer with.
        const QJsonObject reply =
            client.waitFor([](const QJsonObject& m) { return m.contains("error"); });
        QCOMPARE(reply.value("error").toObject().value("code").toInt(), errorCode);
        QVERIFY2(reply.value("error").toObject().value("message").toString().contains(said),
                 qPrintable(QJsonDocument(reply).toJson()));
        // It goes on: the next request is answered.
        if (initializeFirst)
            QVERIFY(client.waitForReply(client.request("shutdown")).contains("result"));
        else
            QVERIFY(client.initialize().contains("result"));
        // In the row without a handshake no shutdown came before this, so only the end is checked
        // here and not the status.
        client.notify("exit");
        QVERIFY(client.waitForExit());
    } else {
        QVERIFY(client.waitForExit());
        QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process().exitCode(), 1);
        const QString err = client.standardError();
        // The empty case needs its own test: every string contains the empty string, so contains()
        // alone would let any output pass.
        QVERIFY2(said.isEmpty() ? err.isEmpty() : err.contains(said), qPrintable(err));
    }
    QCOMPARE(client.unframed(), QByteArray());
    QCOMPARE(entriesOf(launcher.folder()), before);
}

// The test picks its setup by comparing `kind`. A kind it does not know gets an ordinary file that
// is opened and saved, as "vanished" does, so a new row that needs more also needs a branch there.
void ProgramLanguageServerTest::documentsNoCompilerReads_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("not a file: URI") << "untitled"
                                     << "not a file";
    QTest::newRow("a FIFO") << "fifo"
                            << "not a regular file";
    QTest::newRow("a device") << "device"
                              << "not a regular file";
    QTest::newRow("a folder") << "folder"
                              << "it is a folder";
    QTest::newRow("a file that vanished") << "vanished"
                                          << "there is no such file";
    QTest::newRow("a file never opened") << "unopened"
                                         << "which is not open";
}

// Opens and saves a document that must not reach the compiler, then asks about it to see that the
// server still answers.
void ProgramLanguageServerTest::documentsNoCompilerReads() {
    QFETCH(QString, kind);
    QFETCH(QString, said);
    Launcher launcher(Launcher::WithStandIn{});
    // The untitled and device rows replace only the URI, so nothing is ever made under this path
    // for them.
    const QString path = QDir(launcher.folder()).filePath("it.bb");
    QString uri = LspClient::uriOf(path);
    if (kind == "untitled")
        uri = "untitled:Untitled-1";
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == "device")
        uri = LspClient::uriOf("/dev/zero");
    else if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    else
        writeFile(path, "Print 1\n");
    // Taken after the setup, so that what the test itself has just made does not count as a
    // change.
    const QStringList before = entriesOf(launcher.folder());
    LspClient client(launcher, cache_.path());
    client.initialize();
    if (kind != "unopened")
        client.open(uri, "Graphics3D 640, 480\n");
    // Opening the file, which is still there, starts a check. Its call is awaited before the file
    // goes; removed earlier, the file could be missing for that first check already.
    if (kind == "vanished") {
        QTRY_COMPARE_WITH_TIMEOUT(checks(launcher).size(), 1, patienceMs);
        QVERIFY(QFile::remove(path));
    }
    client.save(uri);
    // Still serving: a request about it is answered, from the text the client gave.
    const QJsonObject reply = client.requestAt("textDocument/hover", uri, 0, 2);
    // Place 0, 2 lies inside Graphics3D in the text given on opening. The document never opened
    // has no such text, so an error is the right answer there.
    QVERIFY(reply.contains(kind == "unopened" ? "error" : "result"));
    // Standard error is a pipe of its own with no fixed order against the replies, hence the
    // polling.
    QTRY_VERIFY2_WITH_TIMEOUT(client.standardError().contains(said),
                              qPrintable(client.standardError()), patienceMs);
    // The one call is the check that opening started; the save adds none.
    QCOMPARE(checks(launcher).size(), kind == "vanished" ? 1 : 0);
    // The vanished row is left out because the test itself has removed a file that `before` lists.
    if (kind != "vanished")
        QCOMPARE(entriesOf(launcher.folder()), before);
    client.request("shutdown");
    client.notify("exit");
    QVERIFY(client.waitForExit());
    // Status 0 belongs to shutdown followed by exit; a client that just goes away gets 1, as in
    // clientGoneLeavesNoCompiler().
    QCOMPARE(client.process().exitCode(), 0);
}

void ProgramLanguageServerTest::errorLandsOnItsPlace_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<int>("character");
    // Line 3, `Text 0, 0, "é😀" + (`: the compiler counts the "(" as the line's 23rd byte.
    QTest::newRow("UTF-16, the protocol's default") << "" << 19;
    // Before the "(" stand 16 ASCII characters, "é" and "😀". In UTF-16 that is 16 + 1 + 2 = 19
    // units, in UTF-8 16 + 2 + 4 = 22 bytes. Counted from 0, these are the two expected columns.
    QTest::newRow("UTF-16 asked") << "utf-16" << 19;
    QTest::newRow("UTF-8 asked") << "utf-8" << 22;
}

void ProgramLanguageServerTest::errorLandsOnItsPlace() {
    QFETCH(QString, encoding);
    QFETCH(int, character);
    Launcher launcher(Launcher::WithStandIn{});
    const QString path = QDir(launcher.folder()).filePath("my game.bb");
    const QString text = QStringLiteral("Graphics 640, 480\nPrint 1\nText 0, 0, \"é😀\" + (\n");
    writeFile(path, text.toUtf8());
    // The settings name a source that does not exist and has nothing to do with the opened file,
    // so the file cannot be taken for a part of that program.
    setSource(launcher, QDir(launcher.folder()).filePath("other.bb"));
    failWith(launcher, path, 3, 23, "Expecting expression");
    LspClient client(launcher, cache_.path());
    const QJsonObject reply = client.initialize(
        encoding.isEmpty()
            ? QJsonObject()
            : QJsonObject{{"general", QJsonObject{{"positionEncodings", QJsonArray{encoding}}}}});
    // The server has to name the encoding it uses; with none offered by the client it must be
    // utf-16.
    QCOMPARE(
        reply.value("result").toObject().value("capabilities").toObject().value("positionEncoding"),
        encoding.isEmpty() ? "utf-16" : encoding);
    const QString uri = LspClient::uriOf(path);
    client.open(uri, text);
    // The place in the client's messages where the search goes on. The call moves it past what it
    // found; without that, the wait after the second check would find the first error again.
    qsizetype from = 0;
    const QJsonArray diagnostics = client.waitForDiagnostics(path, &from);
    QCOMPARE(diagnostics.size(), 1);
    const QJsonObject diagnostic = diagnostics.at(0).toObject();
    QCOMPARE(diagnostic.value("message"), "Expecting expression");
    const QJsonObject start = diagnostic.value("range").toObject().value("start").toObject();
    QCOMPARE(start.value("line").toInt(), 2);
    QCOMPARE(start.value("character").toInt(), character);
    // The file alone is checked: it is not the settings' source.
    QCOMPARE(checks(launcher).value(0), (QStringList{"-c", path}));

    // Fixed and saved: cleared.
    pass(launcher);
    // The compiler's answer is changed before the save, because the save starts the check that
    // reads it.
    client.save(uri);
    // An empty list has to be sent: a client keeps showing the old error until a new list for the
    // file replaces it.
    QCOMPARE(client.waitForDiagnostics(path, &from), QJsonArray());
    QCOMPARE(checks(launcher).size(), 2);
    QCOMPARE(client.unframed(), QByteArray());
}

void ProgramLanguageServerTest::includedFilesErrorGoesToThatFile() {
    Launcher launcher(Launcher::WithStandIn{});
    const QDir folder(launcher.folder());
    const QString main = folder.filePath("main.bb");
    // The Include line below writes this name in small letters. On a file system that tells case
    // apart, the server has to match the names regardless of case and still report the file under
    // its real spelling.
    const QString included = folder.filePath("Lib/Util.bb");
    QVERIFY(folder.mkpath("Lib"));
    writeFile(main, "Graphics 640, 480\nInclude \"lib/util.bb\"\nHello(1)\n");
    writeFile(included, "Function Hello(n)\n\tPrint n +\nEnd Function\n");
    // Only through this setting can the server know which program the opened include belongs to.
    setSource(launcher, main);
    failWith(launcher, included, 2, 11, "Expecting expression");
    LspClient client(launcher, cache_.path());
    client.initialize();
    // The include opened alone: the program it belongs to is what is checked.
    client.open(LspClient::uriOf(included), QString::fromUtf8(readFile(included)));
    qsizetype from = 0;
    const QJsonArray inIncluded = client.waitForDiagnostics(included, &from);
    QCOMPARE(checks(launcher).value(0), (QStringList{"-c", main}));
    QCOMPARE(inIncluded.size(), 1);
    const QJsonObject error = inIncluded.at(0).toObject();
    QCOMPARE(error.value("range").toObject().value("start").toObject().value("line").toInt(), 1);
    const QJsonObject related = error.value("relatedInformation").toArray().at(0).toObject();
    // keys() comes sorted, so this compares the whole set: nothing but these two may be in the
    // location.
    QCOMPARE(related.value("location").toObject().keys(), (QStringList{"range", "uri"}));
    QCOMPARE(related.value("location").toObject().value("uri"), LspClient::uriOf(main));
    QCOMPARE(related.value("location")
                 .toObject()
                 .value("range")
                 .toObject()
                 .value("start")
                 .toObject()
                 .value("line")
                 .toInt(),
             1);
    // And the main file shows where the error comes in.
    from = 0;
    // The search starts again from the first message, since the main file's diagnostics may have
    // been sent before the included file's.
    const QJsonArray inMain = client.waitForDiagnostics(main, &from);
    QCOMPARE(inMain.size(), 1);
    QVERIFY(inMain.at(0).toObject().value("message").toString().contains("Expecting expression"));

    // A passing check clears both.
    pass(launcher);
    client.save(LspClient::uriOf(included));
    // Both searches start behind the messages received so far, so that the errors from before are
    // not found again. Each file has its own position because the two clearing messages may come
    // in either order.
    qsizetype after = client.messages().size();
    qsizetype afterMain = after;
    QCOMPARE(client.waitForDiagnostics(included, &after), QJsonArray());
    QCOMPARE(client.waitForDiagnostics(main, &afterMain), QJsonArray());
}

void ProgramLanguageServerTest::includeAddedLaterIsFollowed() {
    Launcher launcher(Launcher::WithStandIn{});
    const QDir folder(launcher.folder());
    const QString main = folder.filePath("main.bb");
    const QString later = folder.filePath("later.bb");
    writeFile(main, "Print 1\n");
    writeFile(later, "Print 2\n");
    setSource(launcher, main);
    pass(launcher);
    LspClient client(launcher, cache_.path());
    client.initialize();
    client.open(LspClient::uriOf(later), "Print 2\n");
    QTRY_COMPARE_WITH_TIMEOUT(checks(launcher).size(), 1, patienceMs);
    // The settings' source does not include the file yet, so it is checked alone.
    QCOMPARE(checks(launcher).at(0), (QStringList{"-c", later}));
    // The source now includes it: its next save checks the program.
    writeFile(main, "Print 1\nInclude \"later.bb\"\n");
    // main.bb is not open in the client and no message tells of its change. The server has to read
    // it from disk again when this save arrives; includes remembered from the opening would give
    // the wrong check.
    client.save(LspClient::uriOf(later));
    QTRY_COMPARE_WITH_TIMEOUT(checks(launcher).size(), 2, patienceMs);
    QCOMPARE(checks(launcher).at(1), (QStringList{"-c", main}));
}

// The held compiler does not end by itself, so an older check that disappears must have been ended
// by the server.
void ProgramLanguageServerTest::newerSaveReplacesTheRunningCheck() {
    Launcher launcher(Launcher::WithStandIn{});
    const QString path = QDir(launcher.folder()).filePath("game.bb");
    writeFile(path, "Print (\n");
    failWith(launcher, path, 1, 7, "Expecting expression");
    launcher.compiler().hold();
    LspClient client(launcher, cache_.path());
    client.initialize();
    client.open(LspClient::uriOf(path), "Print (\n");
    QTRY_COMPARE_WITH_TIMEOUT(checks(launcher).size(), 1, patienceMs);
    // Read before the save, as the last call after it would be the newer check's.
    const qint64 first = launcher.compiler().calls().constLast().pid;
    client.save(LspClient::uriOf(path));
    QTRY_COMPARE_WITH_TIMEOUT(checks(launcher).size(), 2, patienceMs);
    // The older check is ended, not waited for: the stand-in is still held.
    QTRY_VERIFY_WITH_TIMEOUT(!isRunning(first), patienceMs);
    launcher.compiler().release();
    qsizetype from = 0;
    // Searched from the first message on: an empty list sent for the check that was ended would be
    // found first and fail the comparison.
    QCOMPARE(client.waitForDiagnostics(path, &from).size(), 1);
    QCOMPARE(checks(launcher).size(), 2);
}

void ProgramLanguageServerTest::clientGoneLeavesNoCompiler() {
    Launcher launcher(Launcher::WithStandIn{});
    const QString path = QDir(launcher.folder()).filePath("game.bb");
    writeFile(path, "Print 1\n");
    launcher.compiler().hold();
    LspClient client(launcher, cache_.path());
    client.initialize();
    client.open(LspClient::uriOf(path), "Print 1\n");
    QTRY_COMPARE_WITH_TIMEOUT(checks(launcher).size(), 1, patienceMs);
    // The call is awaited above, so there is a process to lose before the client goes.
    const qint64 compiler = launcher.compiler().calls().constLast().pid;
    client.process().closeWriteChannel();
    QVERIFY(client.waitForExit());
    QCOMPARE(client.process().exitCode(), 1);
    // Checked while the compiler is still held. Released earlier, it would end by itself and the
    // test would show nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!isRunning(compiler), patienceMs);
    launcher.compiler().release();
}

// Goes through first start, second start, another compiler and an updated compiler on one cache,
// and counts the "+k" calls after each step.
void ProgramLanguageServerTest::commandListIsAskedOncePerCompiler() {
    QTemporaryDir cache;
    Launcher launcher(Launcher::WithStandIn{});
    const QDir folder(launcher.folder());
    const QString path = folder.filePath("game.bb");
    writeFile(path, "G\n");
    // A second compiler in a folder of its own, whose list has a command that tells it apart from
    // the first one's.
    StandInCompiler plus(folder.filePath("plus/bin"), "blitzcc");
    plus.setCommands("CreateWindow(text$,x,y,width,height[,group][,style])\n");
    const auto listings = [](const StandInCompiler& compiler) {
        qsizetype count = 0;
        // Adds 1 for a call whose only argument is "+k"; checks do not count.
        for (const QStringList& arguments : compiler.argumentLists())
            count += arguments == QStringList{"+k"};
        return count;
    };
    // Each call is a whole run of a new server, so whatever it still knows from the call before
    // can only come from the cache folder. The server has ended before the labels are returned.
    const auto complete = [&](const QString& wanted) {
        LspClient client(launcher, cache.path());
        client.initialize();
        client.open(LspClient::uriOf(path), "G\n");
        QStringList labels;
        launcher_fixture::waitFor([&] {
            // Asked again until the wanted label appears, as the compiler's list may arrive after
            // the first request. When the time runs out, the last labels are returned and the
            // caller's check fails on them.
            labels =
                labelsOf(client.requestAt("textDocument/completion", LspClient::uriOf(path), 0, 0));
            return labels.contains(wanted);
        });
        client.request("shutdown");
        client.notify("exit");
        client.waitForExit();
        return labels;
    };
    QVERIFY(complete("Graphics3D").contains("Graphics3D"));
    QCOMPARE(listings(launcher.compiler()), 1);
    // Another start, the same compiler: from the cache, not asked again.
    QVERIFY(complete("Graphics3D").contains("Graphics3D"));
    QCOMPARE(listings(launcher.compiler()), 1);
    // BlitzPlus made current: its own list.
    writeFile(launcher.cfgPath(), QStringLiteral("/nowhere\r\n%1\r\n%2\r\n\r\n3\r\n")
                                      .arg(launcher.compiler().path(), plus.path())
                                      .toLocal8Bit());
    const QStringList ofPlus = complete("CreateWindow");
    // The lists are kept apart by compiler: nothing of Blitz3D's may leak into BlitzPlus's.
    QVERIFY(!ofPlus.contains("Graphics3D"));
    QCOMPARE(listings(plus), 1);
    // Blitz3D again, now updated: asked anew.
    writeFile(launcher.cfgPath(), QStringLiteral("/nowhere\r\n%1\r\n%2\r\n\r\n2\r\n")
                                      .arg(launcher.compiler().path(), plus.path())
                                      .toLocal8Bit());
    launcher.compiler().setCommands("Graphics3D width,height[,depth][,mode]\nCountGfxModes3D()\n");
    // One more byte changes the size of the compiler's file as well as its time, as an update
    // would. The new command can appear below only if the server notices this and drops the cached
    // list.
    QFile binary(launcher.compiler().path());
    QVERIFY(binary.open(QIODevice::Append) && binary.write("\n") == 1);
    // Closed before the next start, because Linux does not run a program that is open for writing.
    binary.close();
    QVERIFY(complete("CountGfxModes3D").contains("CountGfxModes3D"));
    QCOMPARE(listings(launcher.compiler()), 2);
    // Three listings were asked in all but two files remain, one for each compiler: the updated
    // list has replaced the old one.
    QCOMPARE(QDir(cache.filePath("zandrell")).entryList(QDir::Files).size(), 2);
}

void ProgramLanguageServerTest::commandsAndTheProgramsNames() {
    Launcher launcher(Launcher::WithStandIn{});
    const QDir folder(launcher.folder());
    const QString main = folder.filePath("main.bb");
    const QString included = folder.filePath("types.bb");
    writeFile(included, "Type Ship\n\tField x#, y#\n\tField name$\nEnd Type\n"
                        "Const SPEED = 3 : Global ships%\n"
                        "Function Steer#(ship.Ship, angle#, [speed])\nEnd Function\n");
    const QString text = QStringLiteral("Include \"types.bb\"\nDim grid(10, 10)\n.level\n"
                                        "Graphics3D 800, \nText 1, 2, Steer(s, \n"
                                        "Ste\n");
    writeFile(main, text.toUtf8());
    setSource(launcher, main);
    pass(launcher);
    LspClient client(launcher, cache_.path());
    client.initialize(
        {{"textDocument",
          QJsonObject{{"hover", QJsonObject{{"contentFormat", QJsonArray{"markdown"}}}}}}});
    const QString uri = LspClient::uriOf(main);
    client.open(uri, text);

    // Everything the compiler lists and the program declares, across its include.
    QJsonObject all;
    QTRY_VERIFY_WITH_TIMEOUT(labelsOf(all = client.requestAt("textDocument/completion", uri, 6, 0))
                                 .contains("Graphics3D"),
                             patienceMs);
    QCOMPARE(itemNamed(all, "Graphics3D").value("detail"),
             "Graphics3D width,height[,depth][,mode]");
    // Names are offered without their type marks: x# as x, name$ as name, ships% as ships.
    for (const char* name : {"Ship", "x", "name", "SPEED", "ships", "Steer", "grid", "level"})
        QVERIFY2(labelsOf(all).contains(name), name);
    QCOMPARE(itemNamed(all, "Steer").value("detail"), "Steer#(ship.Ship, angle#, [speed])");
    // Behind "Ste" only names that begin so may remain.
    QCOMPARE(labelsOf(client.requestAt("textDocument/completion", uri, 5, 3)),
             QStringList{"Steer"});

    // Signatures: a statement's and a function's own, the argument under way marked.
    const auto signature = [&](int line, int character) {
        return client.requestAt("textDocument/signatureHelp", uri, line, character)
            .value("result")
            .toObject();
    };
    // Column 15 is just behind the comma after 800, so the second argument, number 1 from 0, is
    // under way.
    QJsonObject help = signature(3, 15);
    QCOMPARE(help.value("signatures").toArray().at(0).toObject().value("label"),
             "Graphics3D width,height[,depth][,mode]");
    QCOMPARE(help.value("activeParameter").toInt(), 1);
    // The optional arguments in brackets count as well: width, height, depth and mode.
    QCOMPARE(
        help.value("signatures").toArray().at(0).toObject().value("parameters").toArray().size(),
        4);
    // At the end of the line three commas have gone by, but the first two belong to Text. Only the
    // one inside Steer's open bracket counts, which gives argument 1 again.
    help = signature(4, 20);
    QCOMPARE(help.value("signatures").toArray().at(0).toObject().value("label"),
             "Steer#(ship.Ship, angle#, [speed])");
    QCOMPARE(help.value("activeParameter").toInt(), 1);

    const QJsonObject hover =
        client.requestAt("textDocument/hover", uri, 3, 3).value("result").toObject();
    QVERIFY(hover.value("contents")
                .toObject()
                .value("value")
                .toString()
                .contains("Graphics3D width,height[,depth][,mode]"));

    // Go to definition: into the include.
    const QJsonArray definition =
        client.requestAt("textDocument/definition", uri, 4, 13).value("result").toArray();
    QCOMPARE(definition.size(), 1);
    QCOMPARE(definition.at(0).toObject().value("uri"), LspClient::uriOf(included));
    // The line of the Function in types.bb, not of the call.
    QCOMPARE(definition.at(0)
                 .toObject()
                 .value("range")
                 .toObject()
                 .value("start")
                 .toObject()
                 .value("line")
                 .toInt(),
             5);

    // Semantic tokens, as (line, start, length, type, modifiers) out of the deltas: Include
    // a keyword, its name a string, Graphics3D the compiler's, Steer the program's, 800 a
    // number.
    const QJsonArray data =
        client
            .waitForReply(client.request("textDocument/semanticTokens/full",
                                         {{"textDocument", QJsonObject{{"uri", uri}}}}))
            .value("result")
            .toObject()
            .value("data")
            .toArray();
    QList<QList<int>> tokens;
    int line = 0;
    int start = 0;
    // Tokens come as five numbers each; the condition leaves out an incomplete group at the end.
    for (qsizetype i = 0; i + 4 < data.size(); i += 5) {
        start = data.at(i).toInt() == 0 ? start + data.at(i + 1).toInt() : data.at(i + 1).toInt();
        line += data.at(i).toInt();
        tokens.append(
            {line, start, data.at(i + 2).toInt(), data.at(i + 3).toInt(), data.at(i + 4).toInt()});
    }
    // The first message is the reply to initialize. Token types are indexes into the legend it
    // gives, so they are looked up by name and not written down as numbers.
    const QStringList legend = QJsonValue(client.messages().at(
        0))["result"]["capabilities"]["semanticTokensProvider"]["legend"]["tokenTypes"]
                                   .toVariant()
                                   .toStringList();
    // A name missing from the legend gives -1, which no token has, so the check below fails.
    const auto type = [&](const char* name) { return int(legend.indexOf(name)); };
    // The string's length of 10 includes its quotes. The last number separates the two functions:
    // 1 for the compiler's Graphics3D, 0 for the program's own Steer.
    for (const QList<int>& wanted : QList<QList<int>>{{0, 0, 7, type("keyword"), 0},
                                                      {0, 8, 10, type("string"), 0},
                                                      {3, 0, 10, type("function"), 1},
                                                      {3, 11, 3, type("number"), 0},
                                                      {4, 11, 5, type("function"), 0}})
        QVERIFY2(tokens.contains(wanted), qPrintable(QJsonDocument(data).toJson()));

    // The include's symbols: the Type with its Fields, the Const, the Global, the Function.
    client.open(LspClient::uriOf(included), QString::fromUtf8(readFile(included)));
    const QJsonArray symbols =
        client
            .waitForReply(client.request(
                "textDocument/documentSymbol",
                {{"textDocument", QJsonObject{{"uri", LspClient::uriOf(included)}}}}))
            .value("result")
            .toArray();
    QStringList names;
    for (const QJsonValue symbol : symbols)
        names << symbol.toObject().value("name").toString();
    // In the order of the file, with the fields not at this level but only as children of Ship.
    QCOMPARE(names, (QStringList{"Ship", "SPEED", "ships", "Steer"}));
    QStringList fields;
    for (const QJsonValue field : symbols.at(0).toObject().value("children").toArray())
        fields << field.toObject().value("name").toString();
    QCOMPARE(fields, (QStringList{"x", "y", "name"}));
    // The symbol's range takes in the whole function down to End Function, not just its first
    // line.
    QCOMPARE(symbols.at(3)
                 .toObject()
                 .value("range")
                 .toObject()
                 .value("end")
                 .toObject()
                 .value("line")
                 .toInt(),
             6);
}

// No window is opened by these tests, so a QCoreApplication is enough and this program needs no
// display itself.
QTEST_GUILESS_MAIN(ProgramLanguageServerTest)
#include "program_language_server_test.moc"
