#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "spreadsheet/xls/CellTable.h"
#include "spreadsheet/xls/XlsDocument.h"

namespace spreadsheet::xls {

// A row the file's cell table does not hold, every cell of it written in this session, 0-based:
// its records are made as the sheet is laid out, straight from the cells, rather than kept in
// the table (a merge writes hundreds of thousands of them).
struct NewRow {
    std::uint32_t row = 0;
    std::uint16_t firstCol = 0, lastCol = 0;  // of its written cells
};

// Makes the records of a new row's written cells.
class NewRowCells {
  public:
    virtual ~NewRowCells() = default;
    // Appends the records of the row's written cells to `out`, in column order.
    virtual void AppendCells(std::string& out, std::uint32_t row) = 0;
};

// Appends a sheet the session changed: the records before its cell table as they were (INDEX
// remade, DIMENSIONS widened to the written cells), the rows of the table and the new rows
// (ascending, none in the table) in blocks of at most 32 ROW records each followed by its
// cells and, where the sheet has a cell index, a DBCELL; then the records after the table.
// Stream offsets in INDEX and DBCELL are those of `out`.
void AppendChangedSheet(std::string& out, std::string_view stream, const CellTable& table,
                        std::span<const NewRow> newRows, NewRowCells& newRowCells);

// Appends a sheet the session did not change, byte for byte but for the stream offsets in its
// INDEX, which move with the sheet.
void AppendCopiedSheet(std::string& out, std::string_view stream, const SheetEntry& sheet);

}  // namespace spreadsheet::xls
