#include "firstpaint.h"

#include <QApplication>
#include <QWidget>

// The least a Qt Widgets program does to show a window.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    FirstPaintReporter reporter(window);
    window.show();
    return application.exec();
}
