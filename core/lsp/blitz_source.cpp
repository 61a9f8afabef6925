/*
 * Reads BASIC source text into lines and tokens, and draws from them the declarations, the
 * includes, the word at a column and the calls around a column. Tokens are made for one line at a
 * time with no state carried between lines; only the search for declarations remembers, from line
 * to line, which function and type are open. Columns are offsets into a line, and line numbers
 * count from 0. Lines and token texts are views into the caller's text, which must outlive them;
 * names, syntax and paths in the results are copied into strings of their own.
 */
#include "blitz_source.h"

#include "command_syntax.h"

#include <QSet>

namespace {

// The token must come from this very line: its start and length are used unchecked against the
// view.
QStringView tokenText(QStringView line, const SourceToken& token) {
    return line.sliced(token.start, token.length);
}

// The test of the kind keeps a colon, comma or bracket inside a string or comment from counting as
// punctuation.
bool isSymbol(QStringView line, const SourceToken& token, QChar c) {
    return token.kind == SourceToken::Kind::Symbol && token.length == 1 &&
           line.at(token.start) == c;
}

bool sameWord(QStringView a, const char* b) {
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The names a Global, Local, Const, Dim or Field statement declares: the first name of each
// of its comma-separated parts, outside parentheses.
QList<SourceToken> declaredNames(QStringView line, const QList<SourceToken>& tokens, qsizetype from,
                                 qsizetype to) {
    QList<SourceToken> names;
    // Commas and names count only at depth 0. "a = b, c(d, e)" gives a and c: b comes after a in
    // the same part, and d and e stand at depth 1.
    int depth = 0;
    bool expectName = true;
    for (qsizetype i = from; i < to; ++i) {
        const SourceToken& token = tokens.at(i);
        if (isSymbol(line, token, u'('))
            ++depth;
        else if (isSymbol(line, token, u')'))
            depth = std::max(0, depth - 1);
        else if (depth == 0 && isSymbol(line, token, u','))
            expectName = true;
        else if (expectName && depth == 0 && token.kind == SourceToken::Kind::Name) {
            names << token;
            expectName = false;
        } else if (depth == 0)
            expectName = false;
    }
    return names;
}

} // namespace

// Tokens come in line order and do not overlap; blanks belong to none, except those inside strings
// and comments. Each pass of the loop must move "at" forward, or it would not end.
QList<SourceToken> tokensOf(QStringView line) {
    QList<SourceToken> tokens;
    qsizetype at = 0;
    const qsizetype size = line.size();
    while (at < size) {
        const QChar c = line.at(at);
        const qsizetype start = at;
        if (c.isSpace()) {
            ++at;
            continue;
        }
        SourceToken::Kind kind = SourceToken::Kind::Symbol;
        if (c == u';') {
            kind = SourceToken::Kind::Comment;
            at = size;
        } else if (c == u'"') {
            kind = SourceToken::Kind::String;
            // A string has no escapes and ends at the next quote, which belongs to the token: "ab"
            // in quotes has length 4. Without a closing quote it runs to the end of the line.
            at = line.indexOf(u'"', at + 1);
            at = at < 0 ? size : at + 1;
        } else if (c.isDigit() || (c == u'.' && at + 1 < size && line.at(at + 1).isDigit()) ||
                   ((c == u'$' || c == u'%') && at + 1 < size &&
                    line.at(at + 1).isLetterOrNumber() &&
                    (tokens.isEmpty() || tokens.last().kind == SourceToken::Kind::Symbol))) {
            // Decimal, $hex and %binary numbers.
            kind = SourceToken::Kind::Number;
            // The first character is stepped over untested, because "$" and "%" would fail the
            // loop's test and leave an empty token at the same place. They get here only as the
            // first token or after a symbol, so the type mark in "name$" stays a symbol.
            ++at;
            while (at < size && (line.at(at).isLetterOrNumber() || line.at(at) == u'.'))
                ++at;
        } else if (c == u'.' && at + 1 < size && isNameCharacter(line.at(at + 1)) &&
                   line.left(at).trimmed().isEmpty()) {
            // Only blanks may stand before the dot; after anything else it is a plain symbol. The
            // token includes the dot.
            kind = SourceToken::Kind::Label;
            ++at;
            while (at < size && isNameCharacter(line.at(at)))
                ++at;
        } else if (isNameCharacter(c)) {
            kind = SourceToken::Kind::Name;
            while (at < size && isNameCharacter(line.at(at)))
                ++at;
        } else {
            // Anything else is a symbol of exactly one character, so "<=" comes out as two tokens.
            ++at;
        }
        tokens.append({kind, start, at - start});
    }
    return tokens;
}

// There is one more line than there are breaks: an empty text gives one empty line, and a text
// ending in a break gives an empty last line.
QList<QStringView> linesOf(const QString& text) {
    QList<QStringView> lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size; ++at) {
        const QChar c = text.at(at);
        if (c != u'\n' && c != u'\r')
            continue;
        lines << QStringView(text).sliced(start, at - start);
        // A carriage return with a line feed is one break; counted as two, it would shift every
        // later line number.
        if (c == u'\r' && at + 1 < size && text.at(at + 1) == u'\n')
            ++at;
        start = at + 1;
    }
    lines << QStringView(text).sliced(start);
    return lines;
}

// The set is built on the first call. Words are lowered before the lookup, so a keyword added to
// the list must be in lower case.
bool isLanguageKeyword(QStringView word) {
    static const QSet<QString> keywords = [] {
        QSet<QString> set;
        for (const char* keyword :
             {"after",   "and",    "before",  "case",   "const",   "data",     "default", "delete",
              "dim",     "each",   "else",    "elseif", "end",     "endif",    "exit",    "false",
              "field",   "first",  "float",   "for",    "forever", "function", "global",  "gosub",
              "goto",    "if",     "include", "insert", "int",     "last",     "local",   "mod",
              "new",     "next",   "not",     "null",   "or",      "pi",       "read",    "repeat",
              "restore", "return", "sar",     "select", "shl",     "shr",      "step",    "str",
              "then",    "to",     "true",    "type",   "until",   "wend",     "while",   "xor"})
            set.insert(QString::fromLatin1(keyword));
        return set;
    }();
    return keywords.contains(word.toString().toLower());
}

QList<Declaration> declarationsOf(const QString& text) {
    QList<Declaration> declarations;
    // Indexes into the list, -1 when nothing is open. They stay right while the list grows, where
    // a pointer to an element might not.
    qsizetype openFunction = -1;
    qsizetype openType = -1;
    QString typeName;
    const QList<QStringView> lines = linesOf(text);
    for (int number = 0; number < lines.size(); ++number) {
        const QStringView line = lines.at(number);
        const QList<SourceToken> tokens = tokensOf(line);
        // Statements are parted by colons.
        qsizetype first = 0;
        while (first < tokens.size()) {
            // The statement is the tokens from first up to, but not including, last. In an empty
            // statement both are equal, and the head is the colon or comment itself, which matches
            // no branch below.
            qsizetype last = first;
            while (last < tokens.size() && !isSymbol(line, tokens.at(last), u':') &&
                   tokens.at(last).kind != SourceToken::Kind::Comment)
                ++last;
            const SourceToken& head = tokens.at(first);
            const QStringView word = tokenText(line, head);
            const auto add = [&](Declaration::Kind kind, const SourceToken& name) {
                Declaration declaration;
                declaration.kind = kind;
                declaration.name = tokenText(line, name).toString();
                declaration.syntax = line.trimmed().toString();
                declaration.line = number;
                declaration.column = name.start;
                // One line long for now; for a function or type, the matching end statement sets
                // the real last line.
                declaration.endLine = number;
                if (kind == Declaration::Kind::Field)
                    declaration.container = typeName;
                declarations << declaration;
            };
            const bool hasName =
                first + 1 < last && tokens.at(first + 1).kind == SourceToken::Kind::Name;
            if (head.kind == SourceToken::Kind::Label) {
                Declaration label;
                label.kind = Declaration::Kind::Label;
                label.name = tokenText(line, head).sliced(1).toString();
                label.syntax = tokenText(line, head).toString();
                label.line = label.endLine = number;
                // Name and column both leave out the dot: ".main" at column 0 gives "main" at
                // column 1, while the syntax keeps the dot.
                label.column = head.start + 1;
                declarations << label;
            } else if (head.kind != SourceToken::Kind::Name) {
            } else if (sameWord(word, "function") && hasName) {
                add(Declaration::Kind::Function, tokens.at(first + 1));
                // The head as a command's syntax: name, type mark, parameters.
                const qsizetype headEnd =
                    last < tokens.size() ? tokens.at(last).start : line.size();
                // For "Function Add%(a, b) ; sum" this is "Add%(a, b)": it runs from the name to
                // the colon or comment that ends the statement, or to the end of the line.
                const QString written =
                    line.sliced(tokens.at(first + 1).start, headEnd - tokens.at(first + 1).start)
                        .trimmed()
                        .toString();
                declarations.last().syntax = written;
                openFunction = declarations.size() - 1;
            } else if (sameWord(word, "type") && hasName) {
                add(Declaration::Kind::Type, tokens.at(first + 1));
                typeName = declarations.last().name;
                openType = declarations.size() - 1;
            } else if (sameWord(word, "end") && first + 1 < last) {
                const QStringView what = tokenText(line, tokens.at(first + 1));
                // The exchange closes the function as it sets the end line, so a second end
                // statement changes nothing.
                if (sameWord(what, "function") && openFunction >= 0)
                    declarations[std::exchange(openFunction, -1)].endLine = number;
                else if (sameWord(what, "type") && openType >= 0) {
                    declarations[std::exchange(openType, -1)].endLine = number;
                    typeName.clear();
                }
            } else if (sameWord(word, "endfunction") && openFunction >= 0) {
                declarations[std::exchange(openFunction, -1)].endLine = number;
            } else if (sameWord(word, "field") && openType >= 0) {
                for (const SourceToken& name : declaredNames(line, tokens, first + 1, last))
                    add(Declaration::Kind::Field, name);
            } else if (openFunction < 0 && (sameWord(word, "global") || sameWord(word, "const") ||
                                            sameWord(word, "dim"))) {
                // Reached only while no function is open, so these statements inside a function
                // body are not listed.
                const Declaration::Kind kind = sameWord(word, "global")  ? Declaration::Kind::Global
                                               : sameWord(word, "const") ? Declaration::Kind::Const
                                                                         : Declaration::Kind::Dim;
                for (const SourceToken& name : declaredNames(line, tokens, first + 1, last))
                    add(kind, name);
            }
            // Steps over the colon to the next statement.
            first = last + 1;
            if (last < tokens.size() && tokens.at(last).kind == SourceToken::Kind::Comment)
                break;
        }
    }
    return declarations;
}

QList<std::pair<int, QString>> includeLinesOf(const QString& text) {
    QList<std::pair<int, QString>> includes;
    const QList<QStringView> lines = linesOf(text);
    for (int number = 0; number < lines.size(); ++number) {
        const QStringView line = lines.at(number);
        const QList<SourceToken> tokens = tokensOf(line);
        // Include must be the first word on its line. The length test leaves out a lone quote,
        // from which two characters could not be cut.
        if (tokens.size() >= 2 && tokens.at(0).kind == SourceToken::Kind::Name &&
            sameWord(tokenText(line, tokens.at(0)), "include") &&
            tokens.at(1).kind == SourceToken::Kind::String && tokens.at(1).length >= 2)
            includes.append(
                {number, tokenText(line, tokens.at(1)).sliced(1).chopped(1).toString()});
    }
    return includes;
}

WordAt wordAt(QStringView line, qsizetype column) {
    column = std::clamp<qsizetype>(column, 0, line.size());
    qsizetype start = column;
    // Grows both ways from the column, so a column just behind a word still finds it: in "foo
    // bar", column 3 gives "foo" with start 0.
    while (start > 0 && isNameCharacter(line.at(start - 1)))
        --start;
    qsizetype end = column;
    while (end < line.size() && isNameCharacter(line.at(end)))
        ++end;
    if (start == end || line.at(start).isDigit())
        return {};
    return {line.sliced(start, end - start).toString(), start};
}

// Gives the calls still open at the column, innermost first, each with the commas passed so far.
// For "Text 0, Left(s, " that is Left with 1, then Text with 1.
QList<CallAt> callsAt(QStringView line, qsizetype column) {
    struct Frame {
        QString name;
        int commas = 0;
        bool parenthesised = false;
    };
    // A stack: brackets push frames marked as parenthesised, and a command written without
    // brackets pushes one that is not.
    QList<Frame> frames;
    const QStringView before = line.left(std::clamp<qsizetype>(column, 0, line.size()));
    const QList<SourceToken> tokens = tokensOf(before);
    bool statementStart = true;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const SourceToken& token = tokens.at(i);
        if (token.kind == SourceToken::Kind::Comment)
            return {};
        const bool startsStatement = std::exchange(statementStart, false);
        if (isSymbol(before, token, u':')) {
            frames.clear();
            statementStart = true;
        } else if (isSymbol(before, token, u'(')) {
            // The name must touch the bracket. In "Plot (1, 2), 3" the bracket gets a frame
            // without a name, which takes the inner comma, so Plot counts only the outer one.
            const bool named = i > 0 && tokens.at(i - 1).kind == SourceToken::Kind::Name &&
                               tokens.at(i - 1).start + tokens.at(i - 1).length == token.start;
            frames.append(
                {named ? tokenText(before, tokens.at(i - 1)).toString() : QString(), 0, true});
        } else if (isSymbol(before, token, u')')) {
            // Without an open bracket, this empties the stack, the command's frame included.
            while (!frames.isEmpty() && !frames.last().parenthesised)
                frames.removeLast();
            if (!frames.isEmpty())
                frames.removeLast();
        } else if (isSymbol(before, token, u',')) {
            if (!frames.isEmpty())
                ++frames.last().commas;
        } else if (token.kind == SourceToken::Kind::Name) {
            // A statement's arguments follow its name after a blank; "Then" starts another.
            const bool endsTheLine = token.start + token.length == before.size();
            const QStringView word = tokenText(before, token);
            const bool next = i + 1 < tokens.size();
            const bool assigned = next && isSymbol(before, tokens.at(i + 1), u'=');
            // A name touching its bracket gets its frame from the bracket; another one here would
            // list the call twice.
            const bool called = next && isSymbol(before, tokens.at(i + 1), u'(') &&
                                tokens.at(i + 1).start == token.start + token.length;
            if (sameWord(word, "then") || sameWord(word, "else")) {
                // Drops what the condition left open: "If a Then Plot 1, " gives only Plot with 1.
                frames.clear();
                statementStart = true;
            } else if (startsStatement && !endsTheLine && !assigned && !called) {
                if (sameWord(word, "if") || sameWord(word, "while") || sameWord(word, "until"))
                    statementStart = true;
                else
                    frames.append({word.toString(), 0, false});
            }
        }
    }
    QList<CallAt> calls;
    for (qsizetype i = frames.size() - 1; i >= 0; --i) {
        // Frames without a name have done their work by catching commas and are left out.
        if (!frames.at(i).name.isEmpty())
            calls.append({frames.at(i).name, frames.at(i).commas});
    }
    return calls;
}
