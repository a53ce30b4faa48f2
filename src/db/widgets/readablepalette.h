#pragma once

#include <QColor>
#include <QPalette>

// Text contrast as the Web Content Accessibility Guidelines define it, and a
// palette whose text roles reach it.
namespace readablepalette {

// The least contrast of text with its background, and of a focus mark with
// what surrounds it.
constexpr double textContrast = 4.5;
constexpr double markContrast = 3.0;

// (L1 + 0.05) / (L2 + 0.05) of the two colours' relative luminances, from 1
// to 21; a translucent a is taken as painted over b.
double contrast(const QColor& a, const QColor& b);

// foreground (made opaque over background when it is not) moved towards
// black or white, whichever lies farther from background, just far enough
// to reach ratio against it.
QColor readableOn(const QColor& foreground, const QColor& background, double ratio = textContrast);

// palette with the roles the grid and the window paint text with moved just
// enough to reach textContrast against their backgrounds, in the active and
// inactive groups: the quiet text (PlaceholderText on Base), text and window
// text, button text, and the selected cell (Highlight darkened or lightened
// under HighlightedText). Colours that already reach it stay as they are.
QPalette readable(const QPalette& palette);

} // namespace readablepalette
