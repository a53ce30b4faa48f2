#include "db/connection/loginprompt.h"

#include <utility>

namespace {

// Installed and used on the window's thread only.
loginprompt::Ask& installedPrompt()
{
    static loginprompt::Ask prompt;
    return prompt;
}

} // namespace

loginprompt::Ask loginprompt::install(Ask ask)
{
    return std::exchange(installedPrompt(), std::move(ask));
}

bool loginprompt::ask(const QString& databaseName, const QString& userName, Answer& answer)
{
    const Ask& prompt = installedPrompt();
    return prompt && prompt(databaseName, userName, answer);
}
