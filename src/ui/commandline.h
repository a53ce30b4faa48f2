#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// --help and --version need no window system: a command line that asks for
// one of them, and holds nothing else that only Qt's GUI options would
// explain, is answered here, before the application object looks for a
// display. Any other command line returns for fileOfCommandLine().
void answerHelpOrVersion(int argc, char** argv);

// Whether fileOfCommandLine() will take this command line as it is: no
// option and at most one file. Any other may end the program before the
// window exists.
bool cannotBeRefused(int argc, char** argv);

// Reads the program's command line (the arguments Qt left after its own
// options): at most one file, whose database is opened at start as if it
// had been chosen in "Открыть БД". --help and --version print and end the
// program with 0; a wrong command line prints why and ends it with 2.
std::optional<QString> fileOfCommandLine(const QStringList& arguments);
