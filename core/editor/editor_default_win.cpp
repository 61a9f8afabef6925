// The desktop's default application for a file on Windows: the program its file type is
// associated with, as Explorer would open it.

#include "editor.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <shlwapi.h>

namespace {

// The program that opens files ending in `extension` (".bb"), or empty.
QString associatedProgram(const QString& extension) {
    wchar_t program[MAX_PATH * 4];
    DWORD size = sizeof program / sizeof program[0];
    const std::wstring type = extension.toStdWString();
    const HRESULT result =
        AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN | ASSOCF_NOTRUNCATE, ASSOCSTR_EXECUTABLE,
                          type.c_str(), nullptr, program, &size);
    if (FAILED(result))
        return {};
    return QString::fromWCharArray(program);
}

} // namespace

std::optional<EditorCommand> defaultEditorCommand(const QString& file, int line, int column,
                                                  QString* whyNot) {
    const QString suffix = QFileInfo(file).suffix();
    // A source file with no program of its own is text.
    QStringList extensions;
    if (!suffix.isEmpty())
        extensions << u'.' + suffix;
    extensions << QStringLiteral(".txt");
    for (const QString& extension : extensions) {
        const QString program = associatedProgram(extension);
        if (!program.isEmpty())
            return editorCommandFor(program, QDir::toNativeSeparators(file), line, column);
    }
    if (whyNot)
        *whyNot = QStringLiteral("No program is associated with \"%1\" files on this computer: "
                                 "choose one with \"Open with\" in Explorer, or set an editor "
                                 "command in the output window.")
                      .arg(extensions.first());
    return std::nullopt;
}

QString editorCommandExamples() {
    return QStringLiteral(
        "\"C:\\Program Files\\Notepad++\\notepad++.exe\" -n{line} -c{column} {file}\n"
        "code --goto {file}:{line}:{column}");
}
