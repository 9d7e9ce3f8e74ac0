#pragma once

#include <cstdint>
#include <string>

#include "spreadsheet/model/Cell.h"

namespace spreadsheet {
class Workbook;
}

namespace spreadsheet::calc {

// Brings a workbook's formula results to what the application shows, and stores each new
// result in its cell (marked recalculated, so a save writes it beside the formula):
// - at the first update after opening: every formula when the file asks for calculation on
//   open, else the formulas without a stored result and those with a volatile function (TODAY,
//   NOW, RAND ...), with everything that depends on them;
// - later: the formulas that depend, directly or through others, on the places written since.
// Nothing is built for a workbook without formulas, nor for one whose stored results stand.
// A formula this engine cannot calculate keeps its stored result; without one, the cell is
// remembered as failed (FailureAt) and so is every formula that reads it.
void UpdateFormulas(Workbook& book);

// Why the formula at (sheet, at) has no result: the sentence names the worksheet, the cell, the
// formula and what is missing. Null when the cell has its value.
const std::string* FailureAt(const Workbook& book, std::int32_t sheet, CellRef at);

// Remembers a written place, so the next update calculates what depends on it.
void NoteWritten(Workbook& book, std::int32_t sheet, CellRef at);

}  // namespace spreadsheet::calc
