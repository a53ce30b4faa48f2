#include "firstpaint.h"

#include <QApplication>
#include <QPushButton>

// A Qt Widgets program whose window shows one line of text: a captioned
// button, so that it starts the font database as any window with text does.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QPushButton window(QStringLiteral("Выполнить"));
    FirstPaintReporter reporter(window);
    window.show();
    return application.exec();
}
