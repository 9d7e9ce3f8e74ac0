#pragma once

#include <memory>
#include <string>

#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xlsx/XlsxDocument.h"

namespace spreadsheet::xlsx {

// Reads the package into `workbook` (worksheets, texts, date system) and returns what a save
// needs besides. Throws SpreadsheetError with the reason.
XlsxDocument ReadXlsxPackage(std::unique_ptr<zip::ZipPackage> package, Workbook& workbook);

}  // namespace spreadsheet::xlsx
