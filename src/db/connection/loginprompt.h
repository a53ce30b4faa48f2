#pragma once

#include <QString>

#include <functional>
#include <string>

// How a connection asks the user to log in. The application object installs
// its login dialog when it starts; without one, a login that is needed fails
// as a cancelled one does.
namespace loginprompt {

// What the user gave to log in.
struct Answer {
    QString userName;
    std::string password;
};

// Asks to log in to the database of that name, offering userName; fills
// answer and returns true, or returns false when the user cancelled.
using Ask = std::function<bool(const QString& databaseName, const QString& userName, Answer& answer)>;

// Installs ask as the way to log in (null removes it); returns the one before.
Ask install(Ask ask);
// Asks through the installed prompt; false when cancelled or none is installed.
bool ask(const QString& databaseName, const QString& userName, Answer& answer);

} // namespace loginprompt
