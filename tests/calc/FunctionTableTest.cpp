// The common functions and operators, each a formula with no stored result in a small
// workbook, calculated and compared with what the spreadsheet application shows.

#include <gtest/gtest.h>

#include "tests/calc/CalcTestSupport.h"

namespace {

using namespace spreadsheet;
using calctest::Shown;

// Data: A1=1 A2=2 A3="x"; B1..B3 = 10 20 30; C1..C3 apple, Banana, cherry; D1 TRUE.
// 明细: A1=5 A2=7 A3="note".
const char* kData =
    R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>10</v></c><c r="C1" t="inlineStr"><is><t>apple</t></is></c><c r="D1" t="b"><v>1</v></c></row>)"
    R"(<row r="2"><c r="A2"><v>2</v></c><c r="B2"><v>20</v></c><c r="C2" t="inlineStr"><is><t>Banana</t></is></c></row>)"
    R"(<row r="3"><c r="A3" t="inlineStr"><is><t>x</t></is></c><c r="B3"><v>30</v></c><c r="C3" t="inlineStr"><is><t>cherry</t></is></c></row>)";
const char* kDetail =
    R"(<row r="1"><c r="A1"><v>5</v></c></row><row r="2"><c r="A2"><v>7</v></c></row>)"
    R"(<row r="3"><c r="A3" t="inlineStr"><is><t>note</t></is></c></row>)";

struct Case {
    const char* formula;
    const char* shown;
};

// What the application shows for each (LibreOffice agrees: see LibreOfficeComparisonTest).
const Case kCases[] = {
    {"A1+A2", "n:3"},
    {"A3*2", "e:#VALUE!"},
    {"-2^2", "n:4"},
    {"\"1\"+1", "n:2"},
    {"A1&B1", "s:110"},
    {"2*(3+4)-10/4", "n:11.5"},
    {"\"a\"=\"A\"", "b:1"},
    {"A1<>1", "b:0"},
    {"C1<C2", "b:1"},
    {"D1", "b:1"},
    {"E9", "n:0"},
    {"1/0", "e:#DIV/0!"},
    {"SUM(A1:A3)", "n:3"},
    {"SUM(A:A)", "n:3"},
    {"SUM(明细!A:A)", "n:12"},
    {"COUNTA('明细'!A:A)", "n:3"},
    {"SUM(A1,A2,\"3\")", "n:6"},
    {"SUM(A1,\"x\")", "e:#VALUE!"},
    {"AVERAGE(A1:A3)", "n:1.5"},
    {"AVERAGE(E1:E3)", "e:#DIV/0!"},
    {"COUNT(A1:A3)", "n:2"},
    {"COUNTA(A1:A3)", "n:3"},
    {"MAX(A1:B3)", "n:30"},
    {"MIN(B1:B3)", "n:10"},
    {"COUNTIF(B1:B3,\">15\")", "n:2"},
    {"COUNTIF(C1:C3,\"*an*\")", "n:1"},
    {"COUNTIF(A1:A3,1)", "n:1"},
    {"SUMIF(B1:B3,\">15\")", "n:50"},
    {"SUMIF(C1:C3,\"b*\",B1:B3)", "n:20"},
    {"IF(A1>0,\"y\",\"n\")", "s:y"},
    {"IF(A1>5,\"y\")", "b:0"},
    {"AND(TRUE,A1=1)", "b:1"},
    {"OR(FALSE,A2=1)", "b:0"},
    {"NOT(A1)", "b:0"},
    {"IFERROR(1/0,9)", "n:9"},
    {"IFERROR(A1,9)", "n:1"},
    {"ISERROR(A3*1)", "b:1"},
    {"VLOOKUP(2,A1:B2,2,FALSE)", "n:20"},
    {"VLOOKUP(5,A1:B2,2,FALSE)", "e:#N/A"},
    {"VLOOKUP(\"BANANA\",C1:C3,1,FALSE)", "s:Banana"},
    {"VLOOKUP(25,B1:B3,1)", "n:20"},
    {"VLOOKUP(2,A1:B2,3,FALSE)", "e:#REF!"},
    {"HLOOKUP(10,B1:C3,2,FALSE)", "n:20"},
    {"INDEX(B1:B3,3)", "n:30"},
    {"INDEX(A1:C3,2,3)", "s:Banana"},
    {"MATCH(\"banana\",C1:C3,0)", "n:2"},
    {"MATCH(25,B1:B3)", "n:2"},
    {"MATCH(5,B1:B3,0)", "e:#N/A"},
    {"ROUND(2.345,2)", "n:2.35"},
    {"ROUND(-2.5,0)", "n:-3"},
    {"ROUND(1234,-2)", "n:1200"},
    {"ROUNDUP(2.341,2)", "n:2.35"},
    {"ROUNDDOWN(-2.349,2)", "n:-2.34"},
    {"INT(-2.5)", "n:-3"},
    {"MOD(-7,3)", "n:2"},
    {"ABS(-2)", "n:2"},
    {"LEFT(\"abc\",2)", "s:ab"},
    {"LEFT(C1)", "s:a"},
    {"RIGHT(C1,3)", "s:ple"},
    {"MID(\"abcd\",2,2)", "s:bc"},
    {"MID(\"abcd\",9,2)", "s:"},
    {"LEN(C2)", "n:6"},
    {"LEN(\"中文\")", "n:2"},
    {"CONCATENATE(C1,\"-\",A1,D1)", "s:apple-1TRUE"},
    {"TRIM(\"  a  b \")", "s:a b"},
    {"UPPER(C1)", "s:APPLE"},
    {"DATE(2024,1,31)", "n:45322"},
    {"DATE(2024,13,1)", "n:45658"},
    {"DATE(2024,3,0)", "n:45351"},
    {"YEAR(45322)", "n:2024"},
    {"MONTH(45322)", "n:1"},
    {"DAY(45322)", "n:31"},
    {"DAY(60)", "n:29"},
    {"A1/3", "n:0.333333333333333"},
};

TEST(FunctionTable, EachFormulaGivesWhatTheApplicationShows) {
    std::string data = kData;
    int row = 10;
    for (const Case& c : kCases) {
        const std::string r = std::to_string(row++);
        data += "<row r=\"" + r + "\"><c r=\"F" + r + "\"><f>" + calctest::Escaped(c.formula) +
                "</f></c></row>";
    }
    auto wb = calctest::LoadTwoSheets(data, kDetail);
    calc::UpdateFormulas(*wb);
    row = 10;
    for (const Case& c : kCases)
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
