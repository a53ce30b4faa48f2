#include "ui/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int wrongUsage = 2;

[[noreturn]] void refuse(const QString& why)
{
    const QString name = QCoreApplication::applicationName();
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", qPrintable(name),
                 qPrintable(why), qPrintable(name));
    std::exit(wrongUsage);
}

} // namespace

std::optional<QString> fileOfCommandLine(const QStringList& arguments)
{
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A small SQL workbench: connects to the database in the folder of the chosen file\n"
        "and runs the statement typed into its editor."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("Any file in the database's folder, opened at start "
                                                "as if chosen with \"Открыть БД\"."),
                                 QStringLiteral("[file]"));
    if (!parser.parse(arguments))
        refuse(parser.errorText());
    if (parser.isSet(help))
        parser.showHelp(0);
    if (parser.isSet(version))
        parser.showVersion();
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        refuse(QStringLiteral("one file at most, not %1").arg(files.size()));
    if (files.isEmpty())
        return std::nullopt;
    return files.constFirst();
}
