#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Reads the program's command line (the arguments Qt left after its own
// options): at most one file, whose database is opened at start as if it
// had been chosen in "Открыть БД". --help and --version print and end the
// program with 0; a wrong command line prints why and ends it with 2.
std::optional<QString> fileOfCommandLine(const QStringList& arguments);
