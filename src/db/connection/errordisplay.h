#pragma once

#include <exception>
#include <functional>

// Where a failure that no caller is left to handle is shown. The application
// object installs its error box when it starts; without one nothing is
// shown, and a handler's failure goes on to whoever runs it.
namespace errordisplay {

using Show = std::function<void(const std::exception&)>;

// Installs show as the error display (null removes it); returns the one before.
Show install(Show show);
bool installed();
// Shows failure, or nothing when no error display is installed.
void show(const std::exception& failure);

// Runs one of the program's event handlers. A failure that escapes it is
// shown here, before it could unwind through the toolkit's own frames,
// which are not built to be unwound. Without an error display the failure
// goes on to the caller.
template <typename Handler>
void handleEvent(Handler&& handler)
{
    try {
        handler();
    } catch (const std::exception& failure) {
        if (!installed())
            throw;
        show(failure);
    }
}

} // namespace errordisplay
