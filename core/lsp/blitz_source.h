#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// What the language server reads in a Blitz source: its tokens line by line, the names the
// program declares, and the call the cursor is in. Positions are UTF-16 units of a line.

struct SourceToken {
    enum class Kind { Name, Number, String, Comment, Label, Symbol };
    Kind kind = Kind::Symbol;
    qsizetype start = 0;
    qsizetype length = 0;
};

// The tokens of one line. A string that the line ends is a string to its end.
QList<SourceToken> tokensOf(QStringView line);

// The lines of a text, each without its line end (LF, CR LF or CR).
QList<QStringView> linesOf(const QString& text);

// Whether `word` is a word of the language itself (If, While, Function...), in any case.
bool isLanguageKeyword(QStringView word);

struct Declaration {
    enum class Kind { Function, Type, Field, Global, Const, Dim, Label };
    Kind kind = Kind::Function;
    QString name;      // as written, without its type mark
    QString syntax;    // a Function's head as a command's syntax, "Name#(a, b$)"; else the line
    QString container; // the Type a Field belongs to
    int line = 0;
    qsizetype column = 0; // of the name
    int endLine = 0;      // of a Function's or a Type's End; the line itself for the others
};

QList<Declaration> declarationsOf(const QString& text);

// The name an `Include "name"` line of `text` gives, line by line: (line, name).
QList<std::pair<int, QString>> includeLinesOf(const QString& text);

// The name that the position is in or right after; empty when none.
struct WordAt {
    QString word;
    qsizetype start = 0;
};
WordAt wordAt(QStringView line, qsizetype column);

// The calls the position is in the arguments of, the innermost first: the command's name and
// which of its arguments (from 0) the position is in. Both forms count: "Text x, y, t$" and
// "Str(x)".
struct CallAt {
    QString name;
    int activeParameter = 0;
};
QList<CallAt> callsAt(QStringView line, qsizetype column);
