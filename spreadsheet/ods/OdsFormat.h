#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/model/Workbook.h"

namespace spreadsheet::ods {

// True when the zip package is an OpenDocument spreadsheet: its first entry is the stored
// "mimetype" naming an OpenDocument spreadsheet (or template), as the format requires.
bool IsOpenDocumentSpreadsheet(std::string_view zipBytes);

// Loads an OpenDocument spreadsheet (.ods, a zip package) or a flat one (.fods, one XML
// document) with every table in order, its values with their types (floats, percentages,
// currency amounts, dates, times, booleans, texts) and repeated rows and cells spelled out; a
// repeat of empty rows or cells costs nothing. The workbook opens as a source or a target, but
// cannot be saved. Throws SpreadsheetError for a damaged or password-protected file and for
// more cells than a worksheet holds.
std::unique_ptr<Workbook> LoadOds(const std::string& path, std::string_view bytes);
std::unique_ptr<Workbook> LoadFlatOds(const std::string& path, std::string_view bytes);

}  // namespace spreadsheet::ods
