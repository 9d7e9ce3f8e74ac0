// BIFF8 parsed formulas (tokens in reverse Polish order) into the formula text the calculation
// reads, each case a few bytes.

#include <gtest/gtest.h>

#include "spreadsheet/SpreadsheetError.h"
#include "spreadsheet/xls/XlsFormulas.h"

namespace {

using spreadsheet::xls::FormulaTextOfTokens;
using spreadsheet::xls::FormulaTokenContext;

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

FormulaTokenContext Context() {
    FormulaTokenContext context;
    context.sheetNames = {"Data", "明细", "", "my sheet"};
    context.externSheets = {
        {true, 1, 1, 0}, {true, 3, 3, 0}, {false, 0, 0, 1}, {true, 0, 1, 0}, {false, -2, -2, 2}};
    // this workbook, another, and the add-in functions as Excel writes them into an .xls
    context.books = {{false, {}}, {false, {"Other"}}, {true, {"IFERROR", "_xlfn.IFNA"}}};
    context.names = {"Rate"};
    return context;
}

struct Case {
    const char* what;
    std::string tokens;
    const char* text;
};

TEST(XlsTokens, BecomeTheFormulaTheyStandFor) {
    const std::string one = Bytes({0x1E, 1, 0}), two = Bytes({0x1E, 2, 0}),
                      three = Bytes({0x1E, 3, 0});
    const std::string a1 = Bytes({0x24, 0, 0, 0, 0xC0}), b2 = Bytes({0x44, 1, 0, 1, 0xC0});
    const Case cases[] = {
        {"precedence as stored", one + two + three + Bytes({0x05, 0x03}), "1+2*3"},
        {"order that needs parentheses", one + two + Bytes({0x03}) + three + Bytes({0x05}),
         "(1+2)*3"},
        {"parentheses as typed", one + two + Bytes({0x03, 0x15}) + three + Bytes({0x05}),
         "(1+2)*3"},
        {"left to right", one + two + Bytes({0x04}) + three + Bytes({0x04}), "1-2-3"},
        {"grouped to the right", one + two + three + Bytes({0x04, 0x04}), "1-(2-3)"},
        {"sign", one + Bytes({0x13}) + two + Bytes({0x07}), "-1^2"},
        {"relative and absolute cells", a1 + Bytes({0x24, 2, 0, 1, 0}) + Bytes({0x03}), "A1+$B$3"},
        {"area", Bytes({0x25, 0, 0, 2, 0, 0, 0xC0, 1, 0xC0}), "A1:B3"},
        {"SUM of one area by attribute",
         Bytes({0x25, 0, 0, 2, 0, 0, 0xC0, 1, 0xC0, 0x19, 0x10, 0, 0}), "SUM(A1:B3)"},
        {"function of a fixed count",
         Bytes({0x1F, 0, 0, 0, 0, 0, 0, 4, 0x40}) + two + Bytes({0x41, 27, 0}), "ROUND(2.5,2)"},
        {"function of a given count", a1 + b2 + Bytes({0x22, 2, 4, 0}), "SUM(A1,B2)"},
        {"IF with its jumps and a left-out argument",
         a1 + Bytes({0x19, 0x02, 4, 0, 0x16, 0x19, 0x08, 3, 0}) + one +
             Bytes({0x19, 0x08, 3, 0, 0x42, 3, 1, 0}),
         "IF(A1,,1)"},
        {"text with a quote", Bytes({0x17, 3, 0, 'a', '"', 'b'}), "\"a\"\"b\""},
        {"wide text", Bytes({0x17, 2, 1, 0x0E, 0x66, 0xC6, 0x7E}), "\"明细\""},
        {"boolean and error", Bytes({0x1D, 1, 0x1C, 0x07, 0x08}), "TRUE&#DIV/0!"},
        {"another sheet", Bytes({0x3A, 0, 0, 0, 0, 0, 0xC0}), "明细!A1"},
        {"a sheet name that needs quotes", Bytes({0x5B, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}),
         "'my sheet'!$A$1:$A$2"},
        {"a defined name", Bytes({0x23, 1, 0, 0, 0}) + two + Bytes({0x05}), "Rate*2"},
        {"a deleted cell", Bytes({0x2A, 0, 0, 0, 0}), "#REF!"},
        {"percent", two + one + Bytes({0x14, 0x05}), "2*(1/100)"},
        {"percent of a sum", one + two + Bytes({0x03, 0x14}), "(1+2)/100"},
        {"an add-in function called by name",
         Bytes({0x59, 4, 0, 1, 0, 0, 0}) + a1 + one + Bytes({0x42, 3, 0xFF, 0}), "IFERROR(A1,1)"},
        {"a newer function's prefix dropped",
         Bytes({0x39, 4, 0, 2, 0, 0, 0}) + a1 + two + Bytes({0x22, 3, 0xFF, 0}) + one +
             Bytes({0x03}),
         "IFNA(A1,2)+1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormulaTextOfTokens(c.tokens, Context(), 0, 0, false), c.text) << c.what;
}

// A shared formula's relative references are offsets from each cell of its group.
TEST(XlsTokens, SharedFormulasNameCellsRelativeToEachCell) {
    const std::string above = Bytes({0x2C, 0xFF, 0xFF, 1, 0xC0});  // one row up, one column right
    EXPECT_EQ(FormulaTextOfTokens(above, Context(), 4, 2, true), "D4");
    EXPECT_EQ(FormulaTextOfTokens(above, Context(), 9, 0, true), "B9");
    const std::string fixedRow = Bytes({0x2C, 0, 0, 0xFF, 0x40});  // row 1, one column left
    EXPECT_EQ(FormulaTextOfTokens(fixedRow, Context(), 4, 2, true), "B$1");
}

TEST(XlsTokens, WhatIsNotTranslatedSaysWhy) {
    const Case cases[] = {
        {"another workbook", Bytes({0x3A, 2, 0, 0, 0, 0, 0xC0}), "another workbook"},
        {"several sheets", Bytes({0x3A, 3, 0, 0, 0, 0, 0xC0}), "several sheets"},
        {"a name of another workbook", Bytes({0x39, 2, 0, 1, 0, 0, 0, 0x42, 1, 0xFF, 0}),
         "external name"},
        {"a call by name without its name", Bytes({0x1E, 1, 0, 0x42, 1, 0xFF, 0}), "add-in"},
        {"an add-in name past the book's", Bytes({0x39, 4, 0, 3, 0, 0, 0}), "damaged"},
        {"a name token past EXTERNSHEET", Bytes({0x39, 9, 0, 1, 0, 0, 0}), "damaged"},
        {"a call by name past the stack", Bytes({0x39, 4, 0, 1, 0, 0, 0, 0x42, 2, 0xFF, 0}),
         "add-in"},
        {"percent without an operand", Bytes({0x14}), "damaged"},
        {"an add-in name as a value", Bytes({0x39, 4, 0, 1, 0, 0, 0, 0x1E, 1, 0, 0x03}), "add-in"},
        {"an add-in name alone", Bytes({0x39, 4, 0, 1, 0, 0, 0}), "add-in"},
        {"an unknown function", Bytes({0x22, 0, 0xFF, 0x0F}), "function number 4095"},
        {"a name the file lacks", Bytes({0x23, 5, 0, 0, 0}), "does not define"},
        {"tokens cut short", Bytes({0x24, 0, 0}), "damaged"},
        {"an operator without operands", Bytes({0x03}), "damaged"},
        {"two values left over", Bytes({0x1E, 1, 0, 0x1E, 2, 0}), "damaged"},
    };
    for (const Case& c : cases) {
        try {
            FormulaTextOfTokens(c.tokens, Context(), 0, 0, false);
            ADD_FAILURE() << c.what << ": translated";
        } catch (const spreadsheet::SpreadsheetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

}  // namespace
