// The common functions and operators, each a formula with no stored result in a small
// workbook, calculated and compared with what the spreadsheet application shows.

#include <gtest/gtest.h>

#include "tests/calc/CalcTestSupport.h"
#include "tests/calc/FunctionCases.h"

namespace {

using namespace spreadsheet;
using calctest::Shown;

TEST(FunctionTable, EachFormulaGivesWhatTheApplicationShows) {
    auto wb = calctest::LoadTwoSheets(calctest::CaseSheet(), calctest::kDetail);
    calc::UpdateFormulas(*wb);
    int row = calctest::kFirstCaseRow;
    for (const calctest::Case& c : calctest::kCases)
        EXPECT_EQ(Shown(*wb, 0, row++, 6), c.shown) << "=" << c.formula;
}

// The 1904 date system counts its serials from 1904-01-01.
TEST(FunctionTable, DatesFollowTheWorkbooksDateSystem) {
    auto wb = calctest::LoadTwoSheets(
        R"(<row r="1"><c r="A1"><f>DATE(2024,1,31)</f></c><c r="B1"><f>YEAR(0)</f></c><c r="C1"><f>DAY(1)</f></c></row>)",
        "", "", R"(date1904="1")");
    calc::UpdateFormulas(*wb);
    EXPECT_EQ(Shown(*wb, 0, 1, 1), "n:43860");
    EXPECT_EQ(Shown(*wb, 0, 1, 2), "n:1904");
    EXPECT_EQ(Shown(*wb, 0, 1, 3), "n:2");
}

// TODAY and NOW give the machine's date; the stored result is a day long gone.
TEST(FunctionTable, VolatileFunctionsAreCalculatedAtEveryOpen) {
    auto wb = calctest::LoadTwoSheets(
        R"(<row r="1"><c r="A1"><f>TODAY()</f><v>100</v></c><c r="B1"><f>A1+1</f><v>101</v></c><c r="C1"><f>YEAR(NOW())&gt;2000</f><v>0</v></c></row>)",
        "");
    calc::UpdateFormulas(*wb);
    const Cell* today = wb->worksheet(0).Find(1, 1);
    ASSERT_EQ(today->type, CellType::Number);
    EXPECT_GT(today->number, 45000);
    EXPECT_EQ(today->number, std::floor(today->number));
    EXPECT_EQ(wb->worksheet(0).Find(1, 2)->number, today->number + 1);
    EXPECT_EQ(Shown(*wb, 0, 1, 3), "b:1");
}

}  // namespace
