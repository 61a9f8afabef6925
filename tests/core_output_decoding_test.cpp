#include "build_actions.h"
#include "build_report.h"
#include "compiler_run.h"
#include "output_decoding.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A compiler run fed by the test as a process back end feeds it.
struct FedRun : CompilerRun {
    FedRun()
        : CompilerRun(true, QString()) {}
    using CompilerRun::keepOutput;
    using CompilerRun::markEnded;
    void endCompiler() override {}
};

} // namespace

// The compiler's output decoded as it was written: UTF-8 when it is, else the code page of
// the locale (wine's ANSI code page under wine), never with a control the compiler did not
// write; its error lines in the editors' form; and a build command's report of all of it.
class OutputDecodingTest : public QObject {
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void readsTheLocaleAsWineDoes_data();
    void readsTheLocaleAsWineDoes();
    void compilerRunUsesTheLocalesCodePage();
    void outputIsCutBetweenCharacters_data();
    void outputIsCutBetweenCharacters();
    void errorLinesInTheEditorsForm_data();
    void errorLinesInTheEditorsForm();
    void reportPassesOnAllOfTheOutput();
};

void OutputDecodingTest::decodes_data() {
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("throughWine");
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("text");

    QTest::newRow("UTF-8 under wine")
        << u"путь: ошибка"_s.toUtf8() << true << QByteArray("ru_RU.UTF-8") << u"путь: ошибка"_s;
    QTest::newRow("UTF-8 without wine")
        << u"Größe"_s.toUtf8() << false << QByteArray("de_DE.UTF-8") << u"Größe"_s;
    QTest::newRow("empty") << QByteArray() << true << QByteArray("ru_RU.UTF-8") << QString();
    // "путь" in Windows-1251, as the compiler writes it under wine in a Russian locale.
    QTest::newRow("1251 under ru_RU")
        << QByteArray("\xEF\xF3\xF2\xFC") << true << QByteArray("ru_RU.UTF-8") << u"путь"_s;
    QTest::newRow("the same bytes under en_US are 1252")
        << QByteArray("\xEF\xF3\xF2\xFC") << true << QByteArray("en_US.UTF-8") << u"ïóòü"_s;
    QTest::newRow("1252 under en_US")
        << QByteArray("caf\xE9 \x80 \x9F") << true << QByteArray("en_US.UTF-8") << u"café € Ÿ"_s;
    QTest::newRow("1252 under C") << QByteArray("caf\xE9") << true << QByteArray("C") << u"café"_s;
    QTest::newRow("1252 under POSIX, modifier")
        << QByteArray("\x80") << true << QByteArray("de_DE@euro") << u"€"_s;
    QTest::newRow("1250 under pl_PL")
        << QByteArray("\xB9\x9C") << true << QByteArray("pl_PL.UTF-8") << u"ąś"_s;
    QTest::newRow("1250 under cs_CZ")
        << QByteArray("\x9A") << true << QByteArray("cs_CZ") << u"š"_s;
    QTest::newRow("1253 under el_GR")
        << QByteArray("\xE1\xE2\xE3") << true << QByteArray("el_GR.UTF-8") << u"αβγ"_s;
    QTest::newRow("1254 under tr_TR")
        << QByteArray("\xFD\xF0") << true << QByteArray("tr_TR.UTF-8") << u"ığ"_s;
    QTest::newRow("1255 under he_IL")
        << QByteArray("\xF9") << true << QByteArray("he_IL.UTF-8") << u"ש"_s;
    QTest::newRow("1256 under ar_EG")
        << QByteArray("\xC7") << true << QByteArray("ar_EG.UTF-8") << u"ا"_s;
    QTest::newRow("1257 under lt_LT")
        << QByteArray("\xE0") << true << QByteArray("lt_LT.UTF-8") << u"ą"_s;
    QTest::newRow("1258 under vi_VN")
        << QByteArray("\xF5") << true << QByteArray("vi_VN.UTF-8") << u"ơ"_s;
    QTest::newRow("874 under th_TH")
        << QByteArray("\xA1") << true << QByteArray("th_TH.UTF-8") << u"ก"_s;
    QTest::newRow("932 under ja_JP")
        << QByteArray("\x93\xFA\x96\x7B") << true << QByteArray("ja_JP.UTF-8") << u"日本"_s;
    QTest::newRow("936 under zh_CN")
        << QByteArray("\xD6\xD0\xCE\xC4") << true << QByteArray("zh_CN.UTF-8") << u"中文"_s;
    QTest::newRow("950 under zh_TW")
        << QByteArray("\xA4\xA4\xA4\xE5") << true << QByteArray("zh_TW.UTF-8") << u"中文"_s;
    QTest::newRow("949 under ko_KR")
        << QByteArray("\xC7\xD1") << true << QByteArray("ko_KR.UTF-8") << u"한"_s;
    // One byte that is not UTF-8 makes its whole line the code page's, and only that line.
    QTest::newRow("mixed: UTF-8 and a 1252 byte")
        << QByteArray("caf\xC3\xA9 \xE9") << true << QByteArray("en_US.UTF-8") << u"cafÃ© é"_s;
    QTest::newRow("a stray byte turns its own line alone")
        << QByteArray("\"/\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0.bb\":1:1:1:2:x\n\xFF\r\xD1\x8F\r\n")
        << true << QByteArray("en_US.UTF-8") << u"\"/игра.bb\":1:1:1:2:x\nÿ\rя\r\n"_s;
    QTest::newRow("invalid UTF-8 under ru_RU")
        << QByteArray("\xC3(") << true << QByteArray("ru_RU.UTF-8") << u"Г("_s;
    QTest::newRow("without wine: the locale's own encoding")
        << QByteArray("\xD0\xD5\xD4\xD8") << false << QByteArray("ru_RU.KOI8-R") << u"путь"_s;
    QTest::newRow("without wine: a UTF-8 locale falls back to 1252")
        << QByteArray("\xEF\xF3\xF2\xFC") << false << QByteArray("ru_RU.UTF-8") << u"ïóòü"_s;
    // Bytes that stand for no character are no C1 controls (0x9D would be a terminal's OSC).
    const QString fiveReplaced(5, QChar::ReplacementCharacter);
    QTest::newRow("1252's bytes without a character, under wine")
        << QByteArray("\x81\x8D\x8F\x90\x9D") << true << QByteArray("en_US.UTF-8") << fiveReplaced;
    QTest::newRow("1252's bytes without a character, without wine")
        << QByteArray("\x81\x8D\x8F\x90\x9D") << false << QByteArray("en_US.UTF-8") << fiveReplaced;
    QTest::newRow("1251's byte without a character")
        << QByteArray("\xEF\x98") << true << QByteArray("ru_RU.UTF-8") << u"п\uFFFD"_s;
    QTest::newRow("an ISO 8859 locale's C1 bytes")
        << QByteArray("\xE9\x9B") << false << QByteArray("fr_FR.ISO-8859-1") << u"é\uFFFD"_s;
    QTest::newRow("a control the compiler wrote in UTF-8 stays")
        << QByteArray("\xC2\x9D\x1B]") << true << QByteArray("en_US.UTF-8") << u"\u009D\x1B]"_s;
}

void OutputDecodingTest::decodes() {
    QFETCH(QByteArray, output);
    QFETCH(bool, throughWine);
    QFETCH(QByteArray, locale);
    QFETCH(QString, text);
    QCOMPARE(decodeCompilerOutput(output, throughWine, locale), text);
}

void OutputDecodingTest::readsTheLocaleAsWineDoes_data() {
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcCtype");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QString>("text"); // of "\xEF\xF3\xF2\xFC"

    const QString cyrillic = u"путь"_s;
    const QString western = u"ïóòü"_s;
    // The expected script shows which variable was read: in the first three rows Russian stands in
    // one variable, so Cyrillic can come from that one alone.
    QTest::newRow("LC_ALL first") << QByteArray("ru_RU.UTF-8") << QByteArray("en_US.UTF-8")
                                  << QByteArray("en_US.UTF-8") << cyrillic;
    QTest::newRow("then LC_CTYPE")
        << QByteArray() << QByteArray("ru_RU.UTF-8") << QByteArray("en_US.UTF-8") << cyrillic;
    QTest::newRow("then LANG") << QByteArray() << QByteArray() << QByteArray("ru_RU.UTF-8")
                               << cyrillic;
    QTest::newRow("LANG does not beat LC_CTYPE")
        << QByteArray() << QByteArray("en_GB.UTF-8") << QByteArray("ru_RU.UTF-8") << western;
    QTest::newRow("none: C") << QByteArray() << QByteArray() << QByteArray() << western;
}

void OutputDecodingTest::readsTheLocaleAsWineDoes() {
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcCtype);
    QFETCH(QByteArray, lang);
    QFETCH(QString, text);
    const auto set = [](const char* name, const QByteArray& value) {
        // Empty means unset. Values outlive a row, and the environment the test starts in may hold
        // its own, so all three are written or cleared for every row.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("LC_ALL", lcAll);
    set("LC_CTYPE", lcCtype);
    set("LANG", lang);
    QCOMPARE(decodeCompilerOutput(QByteArray("\xEF\xF3\xF2\xFC"), true), text);
}

// What the output window shows of a compiler run through wine in a Russian locale: the bytes
// as a process back end hands them over.
void OutputDecodingTest::compilerRunUsesTheLocalesCodePage() {
    qunsetenv("LC_CTYPE");
    qunsetenv("LANG");
    qputenv("LC_ALL", "ru_RU.UTF-8");
    const QByteArray written("\"main.bb\":1:1:1:5:\xCE\xF8\xE8\xE1\xEA\xE0");
    FedRun run;
    QVERIFY(run.keepOutput(written.constData(), written.size()));
    QCOMPARE(run.outputText(), u"\"main.bb\":1:1:1:5:Ошибка"_s);
    // A byte that 1251 has no character for, in a whole line and in the one still written.
    const QByteArray undefined("\n\x98\n\x98");
    QVERIFY(run.keepOutput(undefined.constData(), undefined.size()));
    QCOMPARE(run.outputText(), u"\"main.bb\":1:1:1:5:Ошибка\n\uFFFD\n\uFFFD"_s);
}

// More than the kept output, in pieces as a pipe hands them over: the cut never splits a
// character, so the text stays UTF-8 and the error's path stays whole.
void OutputDecodingTest::outputIsCutBetweenCharacters_data() {
    QTest::addColumn<int>("piece");
    QTest::addColumn<int>("shift"); // bytes before the text, to move the cut within a character
    for (const int piece : {16384, 4093, 1})
        for (const int shift : {0, 1, 2, 3})
            QTest::addRow("pieces of %d, shifted by %d", piece, shift) << piece << shift;
}

void OutputDecodingTest::outputIsCutBetweenCharacters() {
    QFETCH(int, piece);
    QFETCH(int, shift);
    qputenv("LC_ALL", "en_US.UTF-8");
    const QByteArray error =
        QByteArray(shift, 'x') + "\n" + u"\"/home/я/игра.bb\":3:9:3:10:Ошибка\n"_s.toUtf8();
    // Two- and four-byte characters, so that the limit falls inside one of them.
    const QByteArray filler = u"ошибка 😀 "_s.toUtf8();
    QByteArray rest;
    while (rest.size() < CompilerRun::outputLimit + 64)
        rest += filler;
    FedRun run;
    QVERIFY(run.keepOutput(error.constData(), error.size()));
    if (piece == 1) {
        // Up to just before the limit at once, then byte by byte over it.
        const qsizetype most = CompilerRun::outputLimit - error.size() - 8;
        run.keepOutput(rest.constData(), most);
        for (qsizetype i = most; i < most + 64; ++i)
            run.keepOutput(rest.constData() + i, 1);
    } else {
        for (qsizetype at = 0; at < rest.size(); at += piece)
            run.keepOutput(rest.constData() + at, std::min<qsizetype>(piece, rest.size() - at));
    }
    QVERIFY(run.outputWasCut());
    QVERIFY(run.output().size() <= CompilerRun::outputLimit);
    QVERIFY(run.output().size() > CompilerRun::outputLimit - 4);
    const QString text = run.outputText();
    QVERIFY(!text.contains(QChar::ReplacementCharacter));
    QCOMPARE(text.toUtf8(), run.output());
    QCOMPARE(firstCompilerError(text).value_or(CompilerError{}).file, u"/home/я/игра.bb"_s);
}

void OutputDecodingTest::errorLinesInTheEditorsForm_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QList<OutputPiece>>("pieces");
    QTest::newRow("no error") << u"Compiling...\n"_s
                              << QList<OutputPiece>{{u"Compiling...\n"_s, false}};
    QTest::newRow("an error between other lines, with its own line end")
        << u"Compiling...\r\n\"main.bb\":3:9:3:10:Oops\r\nmore"_s
        << QList<OutputPiece>{{u"Compiling...\r\n"_s, false},
                              {u"/src/main.bb:3:9: error: Oops\r\n"_s, true},
                              {u"more"_s, false}};
    QTest::newRow("two errors, the last without a line end")
        << u"\"a.bb\":1:2:1:3:x\n\"b.bb\":4:5:4:6:y"_s
        << QList<OutputPiece>{{u"/src/a.bb:1:2: error: x\n"_s, true},
                              {u"/src/b.bb:4:5: error: y"_s, true}};
    // vim, Emacs and Kate would take "/src/main.bb", line 1, for the file's name.
    QTest::newRow("a name that holds a place")
        << u"\"main.bb:1:1: error: y.bb\":3:9:3:10:Oops\n"_s
        << QList<OutputPiece>{{u"\"/src/main.bb:1:1: error: y.bb\":3:9: error: Oops\n"_s, true}};
    QTest::newRow("a colon before no digit is a name's own")
        << u"\"a:b.bb\":3:9:3:10:Oops\n"_s
        << QList<OutputPiece>{{u"/src/a:b.bb:3:9: error: Oops\n"_s, true}};
}

void OutputDecodingTest::errorLinesInTheEditorsForm() {
    QFETCH(QString, output);
    QFETCH(QList<OutputPiece>, pieces);
    QCOMPARE(inEditorsErrorForm(output, [](const QString& file) { return "/src/" + file; }),
             pieces);
}

// A command is given every byte, far past what the output window keeps, and finds the error
// wherever it stands; a line without an end comes in parts.
void OutputDecodingTest::reportPassesOnAllOfTheOutput() {
    qputenv("LC_ALL", "en_US.UTF-8");
    FedRun run;
    BuildReport report(&run, QStringLiteral("/src"));
    QString text;
    QString errors;
    int status = -1;
    int longestPart = 0;
    connect(&report, &BuildReport::textArrived, this, [&](const QString& part) {
        text += part;
        longestPart = std::max(longestPart, static_cast<int>(part.size()));
    });
    connect(&report, &BuildReport::errorArrived, this,
            [&](const QString& line) { errors += line; });
    connect(&report, &BuildReport::ended, this, [&](int ended) { status = ended; });

    const QByteArray line(99, 'x');
    QByteArray output;
    for (int i = 0; i < 3 * 1024 * 1024 / 100; ++i)
        output += line + '\n';
    output += QByteArray(300 * 1024, 'y');
    output += "\n\"main.bb\":3:9:3:10:Expecting expression\nafter";
    for (qsizetype at = 0; at < output.size(); at += 16384)
        run.keepOutput(output.constData() + at, std::min<qsizetype>(16384, output.size() - at));
    run.markEnded(255, 0);

    QVERIFY(run.outputWasCut());
    QCOMPARE(errors, u"/src/main.bb:3:9: error: Expecting expression\n"_s);
    QCOMPARE(text.toLatin1(), output.replace("\"main.bb\":3:9:3:10:Expecting expression\n", ""));
    QCOMPARE(status, 255);
    QVERIFY2(longestPart <= BuildReport::longestLine + 16384,
             qPrintable(QString::number(longestPart)));
}

QTEST_GUILESS_MAIN(OutputDecodingTest)
#include "core_output_decoding_test.moc"
