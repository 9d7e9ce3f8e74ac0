#pragma once

#include <string>
#include <string_view>

#include "spreadsheet/xls/CellTable.h"
#include "spreadsheet/xls/XlsDocument.h"

namespace spreadsheet::xls {

// Appends a sheet the session changed: the records before its cell table as they were (INDEX
// remade, DIMENSIONS widened to the written cells), the rows in blocks of at most 32 ROW
// records each followed by its cells and, where the sheet has a cell index, a DBCELL; then the
// records after the table. Stream offsets in INDEX and DBCELL are those of `out`.
void AppendChangedSheet(std::string& out, std::string_view stream, const CellTable& table);

// Appends a sheet the session did not change, byte for byte but for the stream offsets in its
// INDEX, which move with the sheet.
void AppendCopiedSheet(std::string& out, std::string_view stream, const SheetEntry& sheet);

}  // namespace spreadsheet::xls
