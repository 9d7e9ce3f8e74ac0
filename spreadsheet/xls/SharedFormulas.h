#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "spreadsheet/xls/CellTable.h"

namespace spreadsheet::xls {

// Shared formulas (SHRFMLA), array formulas (ARRAY) and data tables (TABLE) follow the formula
// cell that holds them; the other cells of their range name that cell. When it is overwritten
// they must go somewhere else or go.

// Of a formula cell's records (the FORMULA and what follows it), the SHRFMLA, ARRAY or TABLE
// (with its CONTINUEs) that other cells of its range still use; empty when there is none.
std::string SharedPartsOf(std::string_view formulaRecords);

// Moves a shared formula that lost its cell behind the next cell of its range that still uses
// it, which becomes the one the others name (the formula's relative references hold for any
// cell). With no such cell left it goes.
void RehomeSharedFormula(std::map<std::uint32_t, RowData>& rows, const std::string& shared,
                         std::deque<std::string>& madeRecords);

}  // namespace spreadsheet::xls
