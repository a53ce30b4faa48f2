#include "db/connection/errordisplay.h"

#include <utility>

namespace {

// Installed and used on the window's thread only.
errordisplay::Show& installedDisplay()
{
    static errordisplay::Show display;
    return display;
}

} // namespace

errordisplay::Show errordisplay::install(Show show)
{
    return std::exchange(installedDisplay(), std::move(show));
}

bool errordisplay::installed()
{
    return bool(installedDisplay());
}

void errordisplay::show(const std::exception& failure)
{
    if (const Show& display = installedDisplay())
        display(failure);
}
