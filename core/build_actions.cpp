/*
 * Turns the settings and a requested action into a compiler start. The selected number becomes a
 * variant, the variant picks the path, and the action picks the switches; the source path comes
 * last. The same parts feed both the line shown to the user and the argument list that is started,
 * so a switch added in switchesFor reaches both.
 */
#include "build_actions.h"

#include "process_start.h"

namespace {

const QString* compilerPathOf(const Settings& settings, CompilerVariant variant) {
    switch (variant) {
    case CompilerVariant::Blitz2D:
        return &settings.b2dPath;
    case CompilerVariant::Blitz3D:
        return &settings.b3dPath;
    case CompilerVariant::BlitzPlus:
        return &settings.bplusPath;
    }
    return nullptr;
}

QString productName(CompilerVariant variant) {
    switch (variant) {
    case CompilerVariant::Blitz2D:
        return QStringLiteral("Blitz2D");
    case CompilerVariant::Blitz3D:
        return QStringLiteral("Blitz3D");
    case CompilerVariant::BlitzPlus:
        return QStringLiteral("BlitzPlus");
    }
    return {};
}

QStringList switchesFor(BuildAction action) {
    switch (action) {
    case BuildAction::Run:
        return {};
    case BuildAction::Debug:
        return {QStringLiteral("-d")};
    case BuildAction::Exe:
        return {QStringLiteral("-o"), QStringLiteral("c:\\bin.exe")};
    }
    return {};
}

} // namespace

std::optional<CompilerVariant> currentVariant(const Settings& settings) {
    switch (settings.selectedCompiler) {
    case 1:
    case 2:
    case 3:
        return static_cast<CompilerVariant>(settings.selectedCompiler);
    default:
        return std::nullopt;
    }
}

std::optional<QString> captionFor(int n) {
    if (n < 1 || n > 3)
        return std::nullopt;
    return QStringLiteral("Zandrell: ") + productName(static_cast<CompilerVariant>(n));
}

std::optional<QString> selectCompiler(Settings& settings, int n) {
    // Stored before it is checked: with 0 there is no caption, and currentVariant then finds no
    // compiler either.
    settings.selectedCompiler = static_cast<qint16>(n);
    return captionFor(n);
}

QString buildCommandLine(const Settings& settings, BuildAction action) {
    const std::optional<CompilerVariant> variant = currentVariant(settings);
    if (!variant)
        return {};
    // For display only: with the path blitzcc, Debug and the source a.bb it reads blitzcc -d
    // "a.bb". The compiler path gets no quotes.
    QString line = *compilerPathOf(settings, *variant) + u' ';
    for (const QString& part : switchesFor(action))
        line += part + u' ';
    return line + u'"' + settings.srcPath + u'"';
}

std::optional<LaunchCommand> launchCommandFor(const Settings& settings, BuildAction action,
                                              QString* whyNot) {
    const std::optional<CompilerVariant> variant = currentVariant(settings);
    if (!variant) {
        if (whyNot)
            *whyNot = QStringLiteral(
                "No compiler is selected: choose Blitz2D, Blitz3D or BlitzPlus first.");
        return std::nullopt;
    }
    // The pointer is not null here, as currentVariant yields only the three variants
    // compilerPathOf knows.
    const QString& program = *compilerPathOf(settings, *variant);
    if (program.isEmpty()) {
        if (whyNot)
            *whyNot = QStringLiteral("The %1 compiler path is empty.").arg(productName(*variant));
        return std::nullopt;
    }
    // The source is a single list item without quotes; for Exe the list is -o, c:\bin.exe, then
    // the source.
    return LaunchCommand{program, switchesFor(action) << settings.srcPath};
}

std::optional<QString> runBuildAction(const Settings& settings, BuildAction action) {
    QString whyNot;
    const std::optional<LaunchCommand> command = launchCommandFor(settings, action, &whyNot);
    // Each way launchCommandFor gives nothing also fills whyNot, so a failure here carries a text.
    if (!command)
        return whyNot;
    return startDetached(command->program, command->arguments);
}
