// Starts as the program does, with fontconfig loaded ahead or left to Qt,
// and prints what Qt's font database then holds and which faces the
// window's fonts get. "ahead" or "qt", then "one-core" to run on one core.

#include "db/widgets/fontconfigload.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTextStream>

#include <sched.h>

#include <cstring>

namespace {

QFont pixelFont(const QString& family, int pixelSize, QFont::StyleHint hint)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setStyleHint(hint);
    return font;
}

void keepToOneCore()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(sched_getcpu(), &cores);
    sched_setaffinity(0, sizeof cores, &cores);
}

void printFace(QTextStream& out, const QFont& font)
{
    const QFontInfo face(font);
    const QFontMetrics metrics(font);
    out << font.family() << " -> " << face.family() << ' ' << face.pixelSize() << "px, height "
        << metrics.height() << ", \"Выполнить SELECT\" " << metrics.horizontalAdvance(u"Выполнить SELECT"_qs)
        << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    const bool ahead = argc > 1 && std::strcmp(argv[1], "ahead") == 0;
    if (argc > 2 && std::strcmp(argv[2], "one-core") == 0)
        keepToOneCore();
    FontConfigLoad fontConfig(ahead);
    QApplication application(argc, argv);
    fontConfig.wait();

    QTextStream out(stdout);
    const QStringList families = QFontDatabase::families();
    out << families.size() << " families: " << families.join(u", "_qs) << '\n';
    printFace(out, QApplication::font());
    printFace(out, pixelFont(u"MS Sans Serif"_qs, 11, QFont::SansSerif));
    printFace(out, pixelFont(u"Courier New"_qs, 11, QFont::TypeWriter));
    return 0;
}
