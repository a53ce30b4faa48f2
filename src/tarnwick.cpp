#include "db/widgets/application.h"
#include "ui/Unit1.h"

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    TMainFrm MainFrm;
    return application.run(MainFrm);
}
