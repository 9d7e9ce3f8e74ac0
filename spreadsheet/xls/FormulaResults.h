#pragma once

#include <string>
#include <string_view>

#include "spreadsheet/model/Cell.h"

namespace spreadsheet::xls {

// A formula cell's records (FORMULA and what follows it) with a calculated result in place of
// the stored one: the result field of FORMULA rewritten, a text in a STRING record after the
// SHRFMLA, ARRAY or TABLE the cell holds. The tokens, the flags and those records stay as they
// were. `text` is the result's text when `result` is a text.
std::string FormulaRecordsWithResult(std::string_view records, const Cell& result,
                                     std::u16string_view text);

}  // namespace spreadsheet::xls
