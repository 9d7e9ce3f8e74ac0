#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xlsx/XlsxReader.h"

namespace spreadsheet::xlsx {

// Loads an Office Open XML workbook (.xlsx, .xlsm: a zip package with xl/workbook.xml) into the
// model, with a codec that keeps every part of the package for a lossless save.
// Throws SpreadsheetError with the reason: no zip package, a missing part, a package that
// decompresses beyond the size cap, entity declarations, indexes outside the shared strings or
// the styles, damaged markup. A worksheet or shared strings part larger than
// `streamedPartBytes` is read as it is used, and its damage shows when the damage is reached.
std::unique_ptr<Workbook> LoadXlsx(const std::string& path, std::string_view bytes,
                                   std::uint64_t streamedPartBytes = kStreamedPartBytes);
// The same from a package opened already (one reading its file as it is used).
std::unique_ptr<Workbook> LoadXlsx(const std::string& path, std::shared_ptr<zip::ZipPackage> package,
                                   std::uint64_t streamedPartBytes = kStreamedPartBytes);

}  // namespace spreadsheet::xlsx
