/*
 * Splits a command's syntax into its name and the spans of its parameters, marking those inside
 * brackets as optional; a whole listing is split line by line the same way.
 */
#include "command_syntax.h"

CommandSyntax parseCommandSyntax(const QString& line) {
    CommandSyntax syntax;
    syntax.line = line.trimmed();
    const QString& text = syntax.line;
    qsizetype at = 0;
    while (at < text.size() && isNameCharacter(text.at(at)))
        ++at;
    syntax.name = text.left(at);
    int optionalDepth = 0;
    qsizetype start = -1;
    bool startOptional = false;
    // Ends the open parameter, if there is one, without its trailing spaces.
    const auto close = [&](qsizetype end) {
        if (start < 0)
            return;
        while (end > start && text.at(end - 1).isSpace())
            --end;
        syntax.parameters.append({start, end, startOptional});
        start = -1;
    };
    // In "Graphics3D width,height[,depth]" width spans 11 to 16, height 17 to 23, and depth 25 to
    // 30 with optionalDepth at 1.
    for (; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c == u'[') {
            close(at);
            ++optionalDepth;
        } else if (c == u']') {
            close(at);
            optionalDepth = std::max(0, optionalDepth - 1);
        } else if (c == u',' || c == u'(' || c == u')') {
            close(at);
        } else if (start < 0 && !c.isSpace() && at > syntax.name.size() &&
                   (isNameCharacter(c) || c == u'"' || c == u'.')) {
            // The type mark that follows the name is not a parameter.
            start = at;
            startOptional = optionalDepth > 0;
        }
    }
    // A statement's last parameter may have no bracket or parenthesis to end it.
    close(text.size());
    return syntax;
}

QList<CommandSyntax> parseCommandListing(const QString& listing) {
    QList<CommandSyntax> commands;
    for (QStringView line : QStringView(listing).split(u'\n')) {
        const QString trimmed = line.trimmed().toString();
        // A line that does not begin with a name character is skipped.
        if (trimmed.isEmpty() || !isNameCharacter(trimmed.at(0)))
            continue;
        commands.append(parseCommandSyntax(trimmed));
    }
    return commands;
}
