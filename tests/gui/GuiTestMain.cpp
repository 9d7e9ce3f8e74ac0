// The window tests run inside the program's own application object, so an exception that
// escapes a handler is reported as in the program.
#include <gtest/gtest.h>

#include "app/GuardedApplication.h"
#include "spreadsheet/application/SpreadsheetApplication.h"

int main(int argc, char** argv) {
    // Listing the tests at build time happens without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TGuardedApplication application(argc, argv);
    spreadsheet::RegisterSpreadsheetApplication();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
