// Error constants written into formulas ("=#N/A", "IF(A1,#DIV/0!,2)"): the value they stand for,
// and texts and sheet names that only look like them.

#include <gtest/gtest.h>

#include "spreadsheet/calc/ErrorConstants.h"
#include "tests/calc/CalcTestSupport.h"

namespace {

using namespace spreadsheet;
using calctest::Shown;

TEST(ErrorConstants, StandForTheirErrorInFormulas) {
    const struct {
        const char* formula;  // as the cell's <f> holds it
        const char* shown;
    } cases[] = {
        {"#N/A", "e:#N/A"},
        {"IF(1,#DIV/0!,2)", "e:#DIV/0!"},
        {"ISNA(#N/A)", "b:1"},
        {"IFERROR(#VALUE!,5)", "n:5"},
        {"ISERROR(#null!)", "b:1"},  // typed in any case
        {"#REF!+1", "e:#REF!"},
        {"#NAME?", "e:#NAME?"},
        {"#NUM!&amp;\"x\"", "e:#NUM!"},
        {"\"#N/A\"&amp;\"!\"", "s:#N/A!"},  // inside a text it is text
    };
    std::string row = "<row r=\"1\">";
    int column = 0;
    for (const auto& c : cases)
        row += "<c r=\"" + std::string(1, static_cast<char>('A' + column++)) + "1\"><f>" +
               c.formula + "</f></c>";
    row += "</row>";
    auto wb = calctest::LoadTwoSheets(row, "");
    calc::UpdateFormulas(*wb);
    column = 1;
    for (const auto& c : cases)
        EXPECT_EQ(Shown(*wb, 0, 1, column++), c.shown) << "=" << c.formula;
}

// Only what stands outside texts and quoted sheet names is rewritten, and a #REF! that stands
// for a reference of a sheet stays as it is.
TEST(ErrorConstants, TextsSheetNamesAndBrokenReferencesStay) {
    using calc::WithErrorConstantsAsNames;
    EXPECT_EQ(WithErrorConstantsAsNames("\"#N/A\"&#N/A"), "\"#N/A\"&_xlerr_6");
    EXPECT_EQ(WithErrorConstantsAsNames("'a''#N/A'!A1+#DIV/0!"), "'a''#N/A'!A1+_xlerr_1");
    EXPECT_EQ(WithErrorConstantsAsNames("Data!#REF!"), "Data!#REF!");
    EXPECT_EQ(WithErrorConstantsAsNames("#NOPE"), "#NOPE");
    EXPECT_EQ(calc::ErrorConstantOfName("_xlerr_6"), CellError::NA);
    EXPECT_EQ(calc::ErrorConstantOfName("_xlerr_9"), std::nullopt);
    EXPECT_EQ(calc::ErrorConstantOfName("_xlerr_"), std::nullopt);
}

}  // namespace
