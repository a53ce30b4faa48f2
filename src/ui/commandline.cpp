#include "ui/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr int wrongUsage = 2;

void describe(QCommandLineParser& parser)
{
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
    parser.setApplicationDescription(QStringLiteral(
        "A small SQL workbench: connects to the database in the folder of the chosen file\n"
        "and runs the statement typed into its editor."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("Any file in the database's folder, opened at start "
                                                "as if chosen with \"Открыть БД\"."),
                                 QStringLiteral("[file]"));
}

bool asksForHelpOrVersion(std::string_view argument)
{
    return argument == "-h" || argument == "--help" || argument == "--help-all" || argument == "-v"
        || argument == "--version";
}

[[noreturn]] void refuse(const QString& why)
{
    const QString name = QCoreApplication::applicationName();
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", qPrintable(name),
                 qPrintable(why), qPrintable(name));
    std::exit(wrongUsage);
}

} // namespace

void answerHelpOrVersion(int argc, char** argv)
{
    if (std::none_of(argv + 1, argv + argc, asksForHelpOrVersion))
        return;
    int count = argc;
    const QCoreApplication core(count, argv);
    QCommandLineParser parser;
    describe(parser);
    // process() prints the help or the version and ends the program.
    if (parser.parse(core.arguments()))
        parser.process(core.arguments());
}

bool cannotBeRefused(int argc, char** argv)
{
    return argc <= 2 && std::none_of(argv + 1, argv + argc, [](const char* argument) { return *argument == '-'; });
}

std::optional<QString> fileOfCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    describe(parser);
    if (!parser.parse(arguments))
        refuse(parser.errorText());
    // Prints and ends the program for --help, --help-all and --version, as Qt's programs do.
    parser.process(arguments);
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        refuse(QStringLiteral("one file at most, not %1").arg(files.size()));
    if (files.isEmpty())
        return std::nullopt;
    return files.constFirst();
}
