#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/model/Workbook.h"

namespace spreadsheet::biff4 {

// True when the bytes start with the beginning-of-file record of an Excel 2.x, 3.0 or 4.0 file
// (BIFF2, BIFF3, BIFF4): one stream with no compound file around it.
bool IsOldBiffFile(std::string_view bytes);

// Loads an Excel 2.x, 3.0 or 4.0 worksheet (its one sheet named after the file, as the
// spreadsheet application names it) or an Excel 4.0 workbook (every worksheet, by name):
// numbers, texts in the file's code page, booleans, errors and formulas' stored results, with
// dates and currency by their cells' number formats, in the file's date system. The workbook
// opens as a source or a target, but cannot be saved. Throws SpreadsheetError with the reason
// for a damaged file, a chart or macro sheet alone, and more cells than the application loads.
std::unique_ptr<Workbook> LoadOldBiff(const std::string& path, std::string_view bytes);

}  // namespace spreadsheet::biff4
