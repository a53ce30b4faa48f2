#include "firstpaint.h"

#include "db/widgets/application.h"
#include "db/widgets/fontconfigload.h"
#include "ui/Unit1.h"

// The program's entry as it is, reporting when its main window is first painted.
int main(int argc, char** argv)
{
    FontConfigLoad fontConfig(true);
    TApplication application(argc, argv);
    fontConfig.wait();
    TMainFrm MainFrm;
    FirstPaintReporter reporter(MainFrm);
    return application.run(MainFrm);
}
