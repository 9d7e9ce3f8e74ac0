#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/model/Workbook.h"

namespace spreadsheet::xlsb {

// True when the zip package is a binary workbook (.xlsb): its main part, as the package's
// relationships name it, is a binary one (xl/workbook.bin), whatever the file is called.
bool IsBinaryWorkbookPackage(std::string_view zipBytes);

// Loads a binary workbook with every worksheet in tab order and its values with their types:
// shared and inline texts, numbers (dates and currency by their cells' number formats),
// booleans, errors and formulas' stored results, in the workbook's date system. The workbook
// opens as a source or a target, but cannot be saved. Throws SpreadsheetError, naming the file
// and the part, for a damaged package or part and for cells beyond a worksheet's grid or more
// of them than the application loads.
std::unique_ptr<Workbook> LoadXlsb(const std::string& path, std::string_view bytes);

}  // namespace spreadsheet::xlsb
