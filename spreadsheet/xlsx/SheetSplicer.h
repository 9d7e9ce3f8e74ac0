#pragma once

#include <set>
#include <string>

#include "spreadsheet/model/Worksheet.h"
#include "spreadsheet/xlsx/SharedStringsPart.h"
#include "spreadsheet/xlsx/XmlPart.h"

namespace spreadsheet::xlsx {

// A worksheet part with the sheet's written cells spliced into its markup: an overwritten <c>
// is replaced, a new one goes into its row in column order (a new <row> in row order), the
// row's spans and the sheet's dimension grow to cover them; texts go to the shared strings.
// Every other byte of the part stays as it was. The addresses of overwritten formula cells
// are added to `overwrittenFormulas`; a shared formula whose text went with an overwritten
// cell is handed to the next cell of its group. The new part goes to `out` as it is made.
void SpliceSheet(const XmlPart& xml, const Worksheet& sheet, SharedStringsWriter& strings,
                 std::set<std::string>& overwrittenFormulas, TextSink& out);

// A number as a cell's <v> holds it: the shortest text that reads back as the same double
// (std::to_chars' own choice of plain or exponent form).
void AppendNumberValue(std::string& out, double value);

}  // namespace spreadsheet::xlsx
