#include "firstpaint.h"

#include "db/widgets/application.h"
#include "ui/Unit1.h"

// The program's entry as it is, reporting when its main window is first painted.
int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    TMainFrm MainFrm;
    FirstPaintReporter reporter(MainFrm);
    return application.run(MainFrm);
}
