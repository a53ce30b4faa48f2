#pragma once

class QObject;
class QAccessibleInterface;
class QString;

// A top-level window made of a plain widget is told to assistive technology
// as a window (a frame, to AT-SPI), as a main window or dialog is; as Qt's
// default filler, a screen reader does not follow its activation.
namespace windowaccessible {

// Installs the factory; once per process.
void install();

} // namespace windowaccessible
