// The language server's costs, measured through its pipes as a client sees them: a completion
// over a compiler's whole command list (1,283 lines, as a Blitz3D community build lists them)
// against the protocol's round trip with an empty reply; the diagnostic after a save against
// `zandrell --check` of the same file, side by side; the server's CPU ticks, context
// switches and memory while idle with a file open. Prints a table of medians.
//   bench_lsp [ROUNDS] [IDLE SECONDS]
#include "lsp_client.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace launcher_fixture;

namespace {

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// utime + stime, and the context switches of every thread.
std::pair<qint64, qint64> costOf(qint64 pid) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const qint64 ticks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
    qint64 switches = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QByteArray& line : readFile(tasks.filePath(task) + "/status").split('\n')) {
            if (line.contains("ctxt_switches:"))
                switches += line.split(':').value(1).trimmed().toLongLong();
        }
    }
    return {ticks, switches};
}

// "resident / anonymous / proportional" in kB: all the pages the process has in memory; those
// that are its own alone (its heap, its stacks, the libraries' relocated data); and its share
// of all of them, the libraries' code counted once among the processes that map it.
QByteArray residentKb(qint64 pid) {
    QByteArray resident, anonymous, proportional;
    for (const QByteArray& line :
         readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith("VmRSS:"))
            resident = line.mid(6).trimmed().chopped(3);
        else if (line.startsWith("RssAnon:"))
            anonymous = line.mid(8).trimmed().chopped(3);
    }
    for (const QByteArray& line :
         readFile(QStringLiteral("/proc/%1/smaps_rollup").arg(pid)).split('\n')) {
        if (line.startsWith("Pss:"))
            proportional = line.mid(4).trimmed().chopped(3);
    }
    return resident + " / " + anonymous + " / " + proportional;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int idleSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;

    QTemporaryDir cache;
    Launcher launcher(Launcher::WithStandIn{});
    QByteArray listing = "Graphics3D width,height[,depth][,mode]\n";
    for (int i = 1; i < 1283; ++i)
        listing += "Command" + QByteArray::number(i) + " x,y[,width][,height]\n";
    launcher.compiler().setCommands(listing);
    const QString source = QDir(launcher.folder()).filePath("main.bb");
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "Function F" + QByteArray::number(i) + "(a, b$)\n\tPrint a\nEnd Function\n";
    text += "\nPrint (\n";
    writeFile(source, text);
    writeFile(launcher.cfgPath(), QStringLiteral("/nowhere\r\n%1\r\n\r\n%2\r\n2\r\n")
                                      .arg(launcher.compiler().path(), source)
                                      .toLocal8Bit());
    const int errorLine = text.count('\n');
    launcher.compiler().setOutput(
        "Compiling...\n\"" + source.toLocal8Bit() + "\":" + QByteArray::number(errorLine) +
        ":7:" + QByteArray::number(errorLine) + ":8:Expecting expression\n");
    launcher.compiler().setExitStatus(255);

    LspClient client(launcher, cache.path());
    client.initialize();
    const QString uri = LspClient::uriOf(source);
    client.open(uri, QString::fromUtf8(text));
    qsizetype from = 0;
    client.waitForDiagnostics(source, &from);
    const int blankLine = errorLine - 2;
    // The whole list, once it is there.
    qsizetype items = 0;
    waitFor([&] {
        items = client.requestAt("textDocument/completion", uri, blankLine, 0)
                    .value("result")
                    .toObject()
                    .value("items")
                    .toArray()
                    .size();
        return items > 1283;
    });

    QList<double> emptyReply;
    QList<double> completion;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        client.requestAt("textDocument/hover", uri, blankLine, 0);
        emptyReply << timer.nsecsElapsed() / 1e6;
        timer.start();
        client.requestAt("textDocument/completion", uri, blankLine, 0);
        completion << timer.nsecsElapsed() / 1e6;
    }

    // Saves and --check, in turn.
    QList<double> afterSave;
    QList<double> check;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    const int saves = std::max(1, rounds / 4);
    for (int i = 0; i < saves; ++i) {
        QElapsedTimer timer;
        timer.start();
        client.save(uri);
        client.waitForDiagnostics(source, &from);
        afterSave << timer.nsecsElapsed() / 1e6;
        QProcess command;
        command.setProcessEnvironment(environment);
        timer.start();
        command.start(QDir(launcher.folder()).filePath("zandrell"), {"--check", source});
        command.waitForFinished();
        check << timer.nsecsElapsed() / 1e6;
    }

    const qint64 pid = client.process().processId();
    // The yardsticks: the server just initialized, and a Qt core process that only waits.
    QByteArray freshServer;
    {
        Launcher other(Launcher::WithStandIn{});
        LspClient fresh(other, cache.path());
        fresh.initialize();
        QThread::sleep(1);
        freshServer = residentKb(fresh.process().processId());
        fresh.request("shutdown");
        fresh.notify("exit");
        fresh.waitForExit();
    }
    QProcess bare;
    bare.start(QStringLiteral(BARE_CORE), QStringList());
    bare.waitForStarted();
    QThread::sleep(1);
    const QByteArray bareCore = residentKb(bare.processId());
    bare.kill();
    bare.waitForFinished();
    QThread::sleep(2);
    const auto [ticks0, switches0] = costOf(pid);
    QThread::sleep(static_cast<unsigned long>(idleSeconds));
    const auto [ticks1, switches1] = costOf(pid);

    std::printf("Language server, medians (ms) of %d requests and %d saves:\n", rounds, saves);
    std::printf("| measure | value |\n|---|---|\n");
    std::printf("| round trip, empty reply (hover on a blank line) | %.3f |\n", median(emptyReply));
    std::printf("| completion, whole list (%lld items) | %.3f |\n", static_cast<long long>(items),
                median(completion));
    std::printf("| completion over the round trip | +%.3f |\n",
                median(completion) - median(emptyReply));
    std::printf("| diagnostic after a save | %.2f |\n", median(afterSave));
    std::printf("| zandrell --check, whole process | %.2f |\n", median(check));
    std::printf("| ratio save / --check | %.2f |\n", median(afterSave) / median(check));
    std::printf("| idle %d s with the file open: CPU ticks | %lld |\n", idleSeconds,
                static_cast<long long>(ticks1 - ticks0));
    std::printf("| idle %d s with the file open: context switches | %lld |\n", idleSeconds,
                static_cast<long long>(switches1 - switches0));
    std::printf("| memory (kB: resident / anonymous / proportional), after all of it | %s |\n",
                residentKb(pid).constData());
    std::printf("| memory, a server just initialized | %s |\n", freshServer.constData());
    std::printf("| memory, a bare Qt core process | %s |\n", bareCore.constData());
    client.request("shutdown");
    client.notify("exit");
    client.waitForExit();
    return 0;
}
