#include "db/widgets/readablepalette.h"

#include <algorithm>
#include <cmath>

namespace readablepalette {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

QColor mixed(const QColor& from, const QColor& to, double share)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * share),
                            float(a.greenF() + (b.greenF() - a.greenF()) * share),
                            float(a.blueF() + (b.blueF() - a.blueF()) * share), a.alphaF());
}

// color painted over an opaque background, as the screen shows it.
QColor over(const QColor& color, const QColor& background)
{
    const QColor opaque = background.toRgb();
    QColor shown = mixed(opaque, color.toRgb(), color.alphaF());
    shown.setAlphaF(1);
    return shown;
}

void makeReadable(QPalette& palette, QPalette::ColorGroup group, QPalette::ColorRole text,
                  QPalette::ColorRole background)
{
    palette.setColor(group, text, readableOn(palette.color(group, text), palette.color(group, background)));
}

// The selected cell keeps its text colour; its background moves instead.
void makeSelectionReadable(QPalette& palette, QPalette::ColorGroup group)
{
    const QColor text = palette.color(group, QPalette::HighlightedText);
    palette.setColor(group, QPalette::Highlight, readableOn(palette.color(group, QPalette::Highlight), text));
}

} // namespace

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(over(a, b));
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& color, const QColor& background, double ratio)
{
    if (contrast(color, background) >= ratio)
        return color;
    const QColor foreground = over(color, background);
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    const QColor extreme = contrast(black, background) >= contrast(white, background) ? black : white;
    // Contrast grows with the share of the extreme: find the least share that reaches ratio.
    double low = 0;
    double high = 1;
    for (int step = 0; step < 20; ++step) {
        const double share = (low + high) / 2;
        (contrast(mixed(foreground, extreme, share), background) >= ratio ? high : low) = share;
    }
    return mixed(foreground, extreme, high);
}

QPalette readable(const QPalette& palette)
{
    QPalette result = palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        makeReadable(result, group, QPalette::Text, QPalette::Base);
        makeReadable(result, group, QPalette::PlaceholderText, QPalette::Base);
        makeReadable(result, group, QPalette::WindowText, QPalette::Window);
        makeReadable(result, group, QPalette::ButtonText, QPalette::Button);
        makeSelectionReadable(result, group);
    }
    return result;
}

} // namespace readablepalette
