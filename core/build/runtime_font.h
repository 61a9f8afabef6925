#pragma once

#include <QString>

#include <optional>

// The Blitz3D runtime loads "coure.fon" from Windows' fonts folder at the start of every
// program and does not check the load: without it the program dies at once with the
// runtime's "memory access violation" box. Debian's wine does not copy its fonts into a new
// prefix; Windows itself has the font.
struct RuntimeFont {
    QString place; // where the runtime loads it from, as the launcher reaches that file
    QString copy;  // wine's own copy of it
    QString root;  // the folder of the prefix that the copy must stay inside
};

// Where the font would be missing for a build, and where its copy comes from; nothing where
// the launcher cannot see that prefix or the font is no concern (a real Windows). `throughWine`:
// the launcher itself starts the compiler through wine.
std::optional<RuntimeFont> runtimeFontFor(bool throughWine);

// What the output window says while the prefix lacks the font: what is missing, what it does
// to every program, and wine's own copy.
QString missingRuntimeFontText(const RuntimeFont& font);

// The command that copies wine's own font into the prefix, in the system's shell (cp on Unix,
// cmd's copy on Windows), its paths quoted where they need it.
QString runtimeFontCopyCommand(const RuntimeFont& font);
