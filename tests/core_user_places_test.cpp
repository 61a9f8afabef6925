// The names the program gives its own places: a folder's bytes as people read them, and the
// user's XDG folders, where a relative value is not valid and is ignored.
#include "program_folder.h"
#include "user_folders.h"

#include <QDir>
#include <QTest>

// Both tests are table driven and touch no files; the second one changes environment variables of
// this process.
class CoreUserPlacesTest : public QObject {
    Q_OBJECT

private slots:
    void bytesAreShownAsText_data();
    void bytesAreShownAsText();
    void relativeXdgFoldersAreIgnored_data();
    void relativeXdgFoldersAreIgnored();
};

void CoreUserPlacesTest::bytesAreShownAsText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    // C3 A9 is é and E2 82 AC is €, so valid sequences come out as characters.
    QTest::newRow("UTF-8") << QByteArray("/tmp/caf\xC3\xA9 \xE2\x82\xAC")
                           << "/tmp/caf\u00E9 \u20AC";
    // E9 opens a three-byte sequence that never follows, so it is shown as the four characters
    // \xE9.
    QTest::newRow("Windows-1252") << QByteArray("/tmp/caf\xE9") << "/tmp/caf\\xE9";
    QTest::newRow("cut short") << QByteArray("a\xE2\x82") << "a\\xE2\\x82";
    // C0 AF would be a slash in two bytes, a form UTF-8 forbids; both bytes are escaped.
    QTest::newRow("overlong") << QByteArray("\xC0\xAF") << "\\xC0\\xAF";
    // ED A0 80 would decode to U+D800, half of a surrogate pair. The x after it is still read
    // normally.
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80x") << "\\xED\\xA0\\x80x";
    // Decoding picks up again right after a bad byte: 80 is escaped, C3 A9 is é.
    QTest::newRow("continuation alone") << QByteArray("\x80\xC3\xA9") << "\\x80\u00E9";
}

void CoreUserPlacesTest::bytesAreShownAsText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(shownBytes(bytes), shown);
}

void CoreUserPlacesTest::relativeXdgFoldersAreIgnored_data() {
    QTest::addColumn<QByteArray>("value"); // null: not set
    QTest::addColumn<bool>("taken");
    QTest::newRow("absolute") << QByteArray("/srv/me/conf") << true;
    QTest::newRow("relative") << QByteArray("conf") << false;
    QTest::newRow("dot") << QByteArray("./conf") << false;
    // This array is empty but not null, so the variable is set to nothing; the next row's null
    // array unsets it.
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("not set") << QByteArray() << false;
}

void CoreUserPlacesTest::relativeXdgFoldersAreIgnored() {
    QFETCH(QByteArray, value);
    QFETCH(bool, taken);
    const QString home = QDir::homePath();
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        if (value.isNull())
            qunsetenv(variable);
        else
            qputenv(variable, value);
    }
    const QString given = QString::fromUtf8(value);
    QCOMPARE(userConfigFolder(), taken ? given : home + "/.config");
    QCOMPARE(userCacheFolder(), taken ? given : home + "/.cache");
    // Unlike the other two, the runtime folder has no fallback under the home folder: the result
    // is empty.
    QCOMPARE(userRuntimeFolder(), taken ? given : QString());
}

QTEST_GUILESS_MAIN(CoreUserPlacesTest)
#include "core_user_places_test.moc"
