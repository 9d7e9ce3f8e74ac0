#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xls/XlsDocument.h"

namespace spreadsheet::xls {

// What a BIFF8 parsed formula's tokens name outside themselves: the sheets by their place in
// EXTERNSHEET, and the defined names by their NAME record's number.
struct FormulaTokenContext {
    struct SheetRef {
        bool internal = false;    // this workbook's own sheets (a SUPBOOK of 0x0401)
        std::int32_t first = -1;  // BOUNDSHEET indexes
        std::int32_t last = -1;
        std::int32_t book = -1;  // the SUPBOOK record's place among them
    };
    // A SUPBOOK and the EXTERNNAME records after it: for the add-in book (0x3A01) these are the
    // functions newer than BIFF8 that the tokens call by name (IFERROR, COUNTIFS ...).
    struct Book {
        bool addIn = false;
        std::vector<std::string> names;  // 1-based in the tokens
    };
    std::vector<SheetRef> externSheets;
    std::vector<Book> books;
    std::vector<std::string> sheetNames;  // by BOUNDSHEET index; empty for no worksheet
    std::vector<std::string> names;       // by NAME record, 1-based in the tokens
};

// The formula text ("SUM(A1:B2)*2", without "=") of BIFF8 tokens at the 0-based cell (row,
// column); a shared formula's tokens (`shared`) name cells relative to it. Throws
// SpreadsheetError with the reason for tokens it does not translate (a name of another
// workbook, an array constant, a table) or that run past their bytes. A function of the add-in
// book becomes a call by its name; the percent operator a division by 100.
std::string FormulaTextOfTokens(std::string_view tokens, const FormulaTokenContext& context,
                                std::int32_t row, std::int32_t column, bool shared);

// Reads the formulas of a BIFF8 workbook into the model's formula table: each FORMULA's text
// (shared formulas from their SHRFMLA, array formulas from their ARRAY), the defined names, and
// whether the file asks for calculation on open (UNCALCED, a formula's calculate-on-load bit).
// A formula whose tokens are not translated keeps its stored result.
void ReadXlsFormulas(const XlsDocument& document, Workbook& workbook);

}  // namespace spreadsheet::xls
