#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "automation/ClassRegistry.h"
#include "spreadsheet/crypto/Passwords.h"
#include "spreadsheet/model/Workbook.h"
#include "util/ValueNotation.h"

namespace util {
class Env;
}

namespace spreadsheet {

inline constexpr char kSpreadsheetProgId[] = "Excel.Application";

// Opens the workbook at a path for Workbooks.Open; throws with the reason when it cannot.
using WorkbookLoader = std::function<std::unique_ptr<Workbook>(const std::string& path)>;

// Says what the application is waiting for (another run holding a workbook it opens).
using NoticeFunction = std::function<void(const std::string& text)>;

struct ApplicationOptions {
    util::Env* env = nullptr;  // files are opened and saved through it; default: the disk
    WorkbookLoader load;       // default: OpenWorkbookFile through env, for writing
    // How long Workbooks.Open waits for another run that holds the workbook.
    int lockWaitSeconds = 30;
    NoticeFunction notice;  // default: a line on the standard error
    // How written texts read as numbers and dates; default: the user's locale's notation.
    std::optional<util::ValueNotation> notation;
    // The passwords the default loader tries on an encrypted workbook after the default one,
    // and how it asks for another; shared by the instances of one run. Default: none.
    std::shared_ptr<crypto::PasswordKeeper> passwords;
};

// A new instance of the embedded spreadsheet application: Application, Workbooks, Workbook,
// Worksheet and one-cell Range objects over the workbook model, with member names matched
// without regard to letter case. Two instances share nothing.
std::shared_ptr<automation::DispatchObject> CreateSpreadsheetApplication(
    ApplicationOptions options = {});

// Registers the application as "Excel.Application" (replacing whatever was registered); each
// instance it creates gets these options.
void RegisterSpreadsheetApplication(
    automation::ClassRegistry& registry = automation::ClassRegistry::Global(),
    ApplicationOptions options = {});

}  // namespace spreadsheet
