#include "db/widgets/application.h"
#include "db/widgets/fontconfigload.h"
#include "ui/Unit1.h"
#include "ui/commandline.h"

int main(int argc, char** argv)
{
    answerHelpOrVersion(argc, argv);
    FontConfigLoad fontConfig(cannotBeRefused(argc, argv));
    TApplication application(argc, argv);
    fontConfig.wait();
    const std::optional<QString> file = fileOfCommandLine(application.arguments());
    TMainFrm MainFrm;
    if (file)
        MainFrm.openAtStart(*file);
    return application.run(MainFrm);
}
