#pragma once

#include <QList>
#include <QString>

// A command as the compiler's "+k" writes it, one a line: its name, its result's type mark
// where it has one, and its parameters, in parentheses for a function and without for a
// statement, the optional ones in brackets: "Graphics3D width,height[,depth][,mode]",
// "Blitz_TerrainX# ( terrain,world_x#,world_y#,world_z# )". A program's own functions are
// written the same way.
struct CommandSyntax {
    struct Parameter {
        qsizetype start = 0; // in `line`, in UTF-16 units
        qsizetype end = 0;
        bool optional = false;
    };
    QString name; // without its type mark: what is typed
    QString line; // the whole syntax
    QList<Parameter> parameters;
};

CommandSyntax parseCommandSyntax(const QString& line);
// Each non-empty line of a "+k" listing.
QList<CommandSyntax> parseCommandListing(const QString& listing);

// Whether a character goes into a Blitz name.
inline bool isNameCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}
