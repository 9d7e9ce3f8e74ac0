#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xlsx/XlsxDocument.h"

namespace spreadsheet::xlsx {

// A worksheet or shared strings part that decompresses to more than this is read as its rows
// or entries are used (StreamedSheetRows, StreamedSharedStrings); a smaller one is read whole
// when the package opens.
inline constexpr std::uint64_t kStreamedPartBytes = 8u << 20;

// Reads the package into `workbook` (worksheets, texts, date system) and returns what a save
// needs besides. Throws SpreadsheetError with the reason.
XlsxDocument ReadXlsxPackage(std::shared_ptr<zip::ZipPackage> package, Workbook& workbook,
                             std::uint64_t streamedPartBytes = kStreamedPartBytes);

}  // namespace spreadsheet::xlsx
