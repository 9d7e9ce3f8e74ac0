#include <unistd.h>

#include <QCoreApplication>
#include <iostream>
#include <string>
#include <vector>

#include "app/batch/BatchCommand.h"
#include "spreadsheet/application/SpreadsheetApplication.h"
#include "util/Translations.h"

int main(int argc, char** argv) {
    // The application object only carries the translations: the reasons of a failure come in
    // the system's language.
    QCoreApplication application(argc, argv);
    const util::Translations translations(QLocale::system());
    spreadsheet::RegisterSpreadsheetApplication();
    std::vector<std::string> args(argv + 1, argv + argc);
    const batch::ProgressStyle progress =
        ::isatty(STDERR_FILENO) == 1 ? batch::ProgressStyle::InPlace : batch::ProgressStyle::Lines;
    return batch::RunBatchCommand(args, std::cout, std::cerr, progress);
}
