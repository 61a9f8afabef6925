// The settings file survives a launcher killed in the middle of a save, and writes that fail
// leave the old file whole and are reported.

#include "fault_settings.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Gives 0 when there is no such user. As 0 is root's own number, the tests treat it as "no nobody
// here" and skip.
uid_t nobodyUid() {
    const passwd* user = getpwnam("nobody");
    return user ? user->pw_uid : 0;
}

// Its 0 for a missing user would mean root's group, so callers check nobodyUid() first.
gid_t nobodyGid() {
    const passwd* user = getpwnam("nobody");
    return user ? user->pw_gid : 0;
}

// A separate program does the saving, so that it can be killed, limited or run as another user
// without harm to the test process. "loop" saves repeatedly, "save" once.
const QString writer = QStringLiteral(SETTINGS_WRITER);

} // namespace

// Each test puts the first settings into app/bcc.cfg in a temporary folder of its own and lets the
// writer save over them. The tests then look at the content, the file's attributes and what else
// lies in the folder.
class FaultSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void killedWhileSavingLeavesOldOrNewSettings_data();
    void killedWhileSavingLeavesOldOrNewSettings();
    void failedSaveLeavesOldFileAndSaysWhy_data();
    void failedSaveLeavesOldFileAndSaysWhy();
    void saveKeepsTheFilesIdentity_data();
    void saveKeepsTheFilesIdentity();
};

void FaultSettingsTest::killedWhileSavingLeavesOldOrNewSettings_data() {
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("replaced") << false;
    // The folder takes no new file: the file is rewritten where it stands.
    QTest::newRow("rewritten in place") << true;
}

void FaultSettingsTest::killedWhileSavingLeavesOldOrNewSettings() {
    QFETCH(bool, inPlace);
    // Root is needed to give files away and to become nobody. Root itself would not do as the
    // writer, since permission bits do not hold it back.
    if (inPlace && (geteuid() != 0 || nobodyUid() == 0))
        QSKIP("needs root and a user nobody, for a folder that its user may not write");

    constexpr int kills = 250;
    const QByteArray first = fault::fileBytes(fault::firstSettings());
    QTemporaryDir top;
    // Execute permission for others lets nobody pass through to the folder below; a temporary
    // folder is otherwise closed to other users.
    QVERIFY(QFile::setPermissions(top.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ExeOther));
    const QString folder = top.filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkdir(folder));
    const QString cfg = QDir(folder).filePath(QStringLiteral("bcc.cfg"));
    QVERIFY(writeFile(cfg, first));
    QStringList arguments{QStringLiteral("loop"), cfg};
    if (inPlace) {
        // nobody owns both, so the file stays writable for it while the mode set next closes the
        // folder to new files.
        for (const QString& path : {folder, cfg})
            QCOMPARE(chown(QFile::encodeName(path).constData(), nobodyUid(), nobodyGid()), 0);
        QCOMPARE(chmod(QFile::encodeName(folder).constData(), 0555), 0);
        arguments << QStringLiteral("--as-user") << QStringLiteral("nobody");
    }

    const quint32 seed = QRandomGenerator::global()->generate();
    // With the seed from the log the same delays can be drawn again, though the moment a kill
    // lands still depends on scheduling.
    qInfo("random seed %u", seed);
    QRandomGenerator random(seed);
    int endedOnFirst = 0;
    // The file is not reset between rounds: each writer starts from whatever the last kill left,
    // so a damaged file would also meet the next writer.
    for (int round = 0; round < kills; ++round) {
        QProcess child;
        child.start(writer, arguments);
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        // Output from the writer marks its first finished save. A kill before that could hit the
        // program while starting up and would prove nothing about saving.
        QVERIFY2(child.waitForReadyRead(10000), "the writer never finished its first save");
        // Somewhere within the next few saves.
        usleep(random.bounded(3000u));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        // Confirms that the signal ended the writer; one that had stopped by itself would not have
        // been caught in a save.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QByteArray now = readFile(cfg);
        // Bytes that do not parse give an empty optional, which equals neither settings, so the
        // check below catches broken files as well as mixed ones.
        const std::optional<Settings> read = parseSettings(now, nullptr);
        if (read != fault::firstSettings() && read != fault::secondSettings())
            QFAIL(qPrintable(QStringLiteral("after kill %1 the file holds %2 bytes, neither "
                                            "the old nor the new settings:\n%3")
                                 .arg(round + 1)
                                 .arg(now.size())
                                 .arg(QString::fromUtf8(now.left(200)))));
        // The comparison adds 1 or 0. The count is only logged: a result with one side at 0 would
        // show that the kills were badly timed.
        endedOnFirst += read == fault::firstSettings();
    }
    chmod(QFile::encodeName(folder).constData(), 0755);
    qInfo("%d kills: %d left the first settings, %d the second", kills, endedOnFirst,
          kills - endedOnFirst);
    // A kill between the copy being named and being renamed over the file leaves the copy
    // behind; harmless, but worth seeing.
    const int strayCopies =
        int(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size()) - 1;
    // The count leaves out bcc.cfg itself and includes hidden files. It is reported and does not
    // fail the test.
    qInfo("%d stray temporary copies left beside the file", strayCopies);
}

void FaultSettingsTest::failedSaveLeavesOldFileAndSaysWhy_data() {
    QTest::addColumn<bool>("asNobody");   // run the writer as the unprivileged user nobody
    QTest::addColumn<bool>("folderMine"); // the folder belongs to the writer's user
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("fileMine"); // the file belongs to the writer's user
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("fileSizeLimit"); // bytes, or 0 for none
    QTest::addColumn<QString>("reason");    // the end of the message, or empty when it saves

    constexpr int noLimit = 0;
    const QString notWritable = QStringLiteral("the file may not be written (Permission denied).");
    // The limit of 100 bytes used below is far under the 889 bytes of the second settings, so such
    // a save must break off partway.
    QTest::newRow("file size limit")
        << false << true << 0755 << true << 0644 << 100 << QStringLiteral("File too large.");
    QTest::newRow("file size limit, another user")
        << true << true << 0755 << true << 0644 << 100 << QStringLiteral("File too large.");
    // A writable folder would let a new file be renamed over this one despite its mode. The save
    // must refuse all the same, even when root runs it.
    QTest::newRow("read-only file") << false << true << 0755 << true << 0444 << noLimit
                                    << QStringLiteral("the file is read-only.");
    QTest::newRow("read-only file, another user") << true << true << 0755 << true << 0444 << noLimit
                                                  << QStringLiteral("the file is read-only.");
    // The folder stays with the user running the test, and 0755 gives nobody no right to write in
    // it.
    QTest::newRow("neither file nor folder writable")
        << true << false << 0755 << false << 0644 << noLimit << notWritable;
    QTest::newRow("read-only folder and file") << true << true << 0555 << true << 0444 << noLimit
                                               << QStringLiteral("the file is read-only.");
    // Owning the folder is enough to replace a file in it, so the refusal has to come from looking
    // at the file's own permissions.
    QTest::newRow("someone else's file in my folder")
        << true << true << 0755 << false << 0644 << noLimit << notWritable;
    // No copy can be made beside the file here, so the old content must survive although the
    // writing happens in the file itself.
    QTest::newRow("file size limit, rewritten in place")
        << true << true << 0555 << true << 0644 << 100 << QStringLiteral("File too large.");
    // The one case that saves: the file is writable, so it is rewritten where it stands.
    QTest::newRow("read-only folder, writable file")
        << true << true << 0555 << true << 0644 << noLimit << QString();
}

void FaultSettingsTest::failedSaveLeavesOldFileAndSaysWhy() {
    QFETCH(bool, asNobody);
    QFETCH(bool, folderMine);
    QFETCH(int, folderMode);
    QFETCH(bool, fileMine);
    QFETCH(int, fileMode);
    QFETCH(int, fileSizeLimit);
    QFETCH(QString, reason);

    if (asNobody && (geteuid() != 0 || nobodyUid() == 0))
        QSKIP("needs root and a user nobody, to run the save as another user");

    QTemporaryDir top;
    QVERIFY(QFile::setPermissions(top.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther));
    const QString folder = QDir(top.path()).filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkdir(folder));
    const QString cfg = QDir(folder).filePath(QStringLiteral("bcc.cfg"));
    const QByteArray old = fault::fileBytes(fault::firstSettings());
    QVERIFY(writeFile(cfg, old));
    // True also when there is nothing to do: without asNobody, or for a path that is not the
    // writer's, the owner stays the user running the test. Otherwise it tells whether chown
    // worked.
    const auto own = [&](const QString& path, bool mine) {
        return !asNobody || !mine ||
               chown(QFile::encodeName(path).constData(), nobodyUid(), nobodyGid()) == 0;
    };
    QVERIFY(own(cfg, fileMine));
    QVERIFY(own(folder, folderMine));
    // Modes come last: a file of mode 0444 or a folder of mode 0555 could not be set up by an
    // ordinary user afterwards.
    QCOMPARE(chmod(QFile::encodeName(cfg).constData(), static_cast<mode_t>(fileMode)), 0);
    QCOMPARE(chmod(QFile::encodeName(folder).constData(), static_cast<mode_t>(folderMode)), 0);

    QStringList arguments{QStringLiteral("save"), cfg};
    if (fileSizeLimit)
        arguments << QStringLiteral("--file-size-limit") << QString::number(fileSizeLimit);
    if (asNobody)
        arguments << QStringLiteral("--as-user") << QStringLiteral("nobody");
    QProcess child;
    child.start(writer, arguments);
    QVERIFY(child.waitForFinished(20000));
    // Writing past a file size limit raises SIGXFSZ, which by default kills the process. A normal
    // exit shows that the writer lived to report the error.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    const QString message = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
    chmod(QFile::encodeName(folder).constData(), 0755);

    if (reason.isEmpty()) {
        QVERIFY2(child.exitCode() == 0, qPrintable(message));
        QCOMPARE(readFile(cfg), fault::fileBytes(fault::secondSettings()));
    } else {
        QCOMPARE(readFile(cfg), old);
        QCOMPARE(child.exitCode(), 1);
        QCOMPARE(message,
                 QStringLiteral("Cannot save the settings file \"%1\": %2").arg(cfg, reason));
        QCOMPARE(readFile(cfg), old);
    }
    // Neither a failed nor a successful save may leave a temporary copy behind; the filters make
    // hidden names count too.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("bcc.cfg")});
}

// The setUp word selects a branch in the test below, so a new row needs a branch of the same name.
void FaultSettingsTest::saveKeepsTheFilesIdentity_data() {
    QTest::addColumn<QString>("setUp"); // what is done to the file before the save
    QTest::addColumn<bool>("asNobody"); // the save runs as nobody, in nobody's folder

    QTest::newRow("another user's file, in another group") << "owner" << false;
    QTest::newRow("access control list") << "acl" << false;
    QTest::newRow("extended attribute") << "xattr" << false;
    QTest::newRow("second name (hard link)") << "link" << false;
    QTest::newRow("symbolic link") << "symlink" << false;
    // The saver may not give a new file this group: the file is rewritten where it stands.
    QTest::newRow("group the saver is not in") << "group" << true;
}

void FaultSettingsTest::saveKeepsTheFilesIdentity() {
    QFETCH(QString, setUp);
    QFETCH(bool, asNobody);
    // Unlike in the other tests, every row needs root, including those that save as the current
    // user.
    if (geteuid() != 0 || nobodyUid() == 0)
        QSKIP("needs root and a user nobody, to give the file another owner");

    QTemporaryDir top;
    QVERIFY(QFile::setPermissions(top.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ExeOther));
    const QString folder = top.filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkdir(folder));
    const QString cfg = QDir(folder).filePath(QStringLiteral("bcc.cfg"));
    const QByteArray cfgName = QFile::encodeName(cfg);
    QString file = cfg; // the file the name stands for
    if (setUp == "symlink") {
        file = top.filePath(QStringLiteral("kept.cfg"));
        // The target is relative to the link's own folder, app, so it leads to kept.cfg one level
        // up. A save that renamed a new file over bcc.cfg would replace the link.
        QCOMPARE(symlink("../kept.cfg", cfgName.constData()), 0);
    }
    QVERIFY(writeFile(file, fault::fileBytes(fault::firstSettings())));
    const QByteArray fileName = QFile::encodeName(file);
    const QString secondName = top.filePath(QStringLiteral("second name.cfg"));
    if (setUp == "owner") {
        QCOMPARE(chown(fileName.constData(), nobodyUid(), nobodyGid()), 0);
        // A mode unlike the usual 0644, so that a new file with default permissions would be
        // noticed.
        QCOMPARE(chmod(fileName.constData(), 0640), 0);
    } else if (setUp == "acl") {
        QCOMPARE(QProcess::execute("setfacl", {"-m", "u:nobody:rw,g:nogroup:r", file}), 0);
    } else if (setUp == "xattr") {
        // The size 4 covers "kept" without its closing zero, so the value read back is not a
        // terminated string.
        QCOMPARE(setxattr(fileName.constData(), "user.origin", "kept", 4, 0), 0);
    } else if (setUp == "link") {
        // Renaming a new file over the first name would leave the second name with the old content
        // and lower the count of names from 2 to 1.
        QCOMPARE(link(fileName.constData(), QFile::encodeName(secondName).constData()), 0);
    } else if (setUp == "group") {
        QCOMPARE(chown(QFile::encodeName(folder).constData(), nobodyUid(), nobodyGid()), 0);
        // nobody can write the file as its owner but is not in group 0, and so could not give a
        // replacement that group.
        QCOMPARE(chown(fileName.constData(), nobodyUid(), 0), 0);
        QCOMPARE(chmod(fileName.constData(), 0664), 0);
    }

    // Everything the system keeps about the file but its content and times.
    const auto identity = [&] {
        // stat follows a symbolic link and describes the file; lstat further down describes the
        // name itself.
        struct stat status {};
        if (stat(fileName.constData(), &status) != 0)
            return QStringList{"no file"};
        char value[64] = {};
        // The size is -1 when the attribute is missing; it is raised to 0 below, giving an empty
        // value instead of a negative length.
        const ssize_t valueSize =
            getxattr(fileName.constData(), "user.origin", value, sizeof value);
        QProcess acl;
        // Numbers instead of user names, and no header, leave just the entries to compare.
        acl.start("getfacl", {"--omit-header", "--numeric", file});
        acl.waitForFinished();
        struct stat link {};
        lstat(cfgName.constData(), &link);
        // One string per property, so a failed comparison shows which one changed. The mode is
        // octal with the file type: 0640 on a regular file reads 100640.
        return QStringList{
            QStringLiteral("owner %1:%2").arg(status.st_uid).arg(status.st_gid),
            QStringLiteral("mode %1").arg(status.st_mode, 0, 8),
            QStringLiteral("%1 names").arg(status.st_nlink),
            QStringLiteral("user.origin %1")
                .arg(QByteArray(value, std::max<ssize_t>(valueSize, 0))),
            QStringLiteral("ACL %1").arg(QString::fromLocal8Bit(acl.readAllStandardOutput())),
            QStringLiteral("name is a link: %1").arg(S_ISLNK(link.st_mode))};
    };
    // Taken after the setup has finished, so that a difference later can come only from the save.
    const QStringList before = identity();

    QStringList arguments{QStringLiteral("save"), cfg};
    if (asNobody)
        arguments << QStringLiteral("--as-user") << QStringLiteral("nobody");
    QProcess child;
    child.start(writer, arguments);
    QVERIFY(child.waitForFinished(20000));
    QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());

    const QByteArray second = fault::fileBytes(fault::secondSettings());
    QCOMPARE(readFile(cfg), second);
    QCOMPARE(identity(), before);
    // Both names must still lead to one file: the new content has to be readable through the
    // second name too.
    if (setUp == "link")
        QCOMPARE(readFile(secondName), second);
    // kept.cfg and the second name lie one folder up, so bcc.cfg is the sole entry expected in
    // every row.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("bcc.cfg")});
}

QTEST_GUILESS_MAIN(FaultSettingsTest)
#include "fault_settings_test.moc"
