#include "db/widgets/application.h"
#include "ui/Unit1.h"
#include "ui/commandline.h"

int main(int argc, char** argv)
{
    answerHelpOrVersion(argc, argv);
    TApplication application(argc, argv);
    const std::optional<QString> file = fileOfCommandLine(application.arguments());
    TMainFrm MainFrm;
    if (file)
        MainFrm.openAtStart(*file);
    return application.run(MainFrm);
}
