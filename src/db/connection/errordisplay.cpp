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

void errordisplay::install(Show show)
{
    installedDisplay() = std::move(show);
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
