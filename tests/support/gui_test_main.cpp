#include "db/widgets/application.h"

#include <gtest/gtest.h>

// Runs GoogleTest inside our application object, as the program runs,
// offscreen unless told otherwise: a failure that escapes an event handler
// reaches its error display.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
