#pragma once

// The common functions and operators: each formula with what the application shows for it,
// over a small fixed set of values.

#include <string>

#include "tests/calc/CalcTestSupport.h"

namespace calctest {

// Data: A1=1 A2=2 A3="x"; B1..B3 = 10 20 30; C1..C3 apple, Banana, cherry; D1 TRUE.
// 明细: A1=5 A2=7 A3="note".
inline const char* kData =
    R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>10</v></c><c r="C1" t="inlineStr"><is><t>apple</t></is></c><c r="D1" t="b"><v>1</v></c></row>)"
    R"(<row r="2"><c r="A2"><v>2</v></c><c r="B2"><v>20</v></c><c r="C2" t="inlineStr"><is><t>Banana</t></is></c></row>)"
    R"(<row r="3"><c r="A3" t="inlineStr"><is><t>x</t></is></c><c r="B3"><v>30</v></c><c r="C3" t="inlineStr"><is><t>cherry</t></is></c></row>)";
inline const char* kDetail =
    R"(<row r="1"><c r="A1"><v>5</v></c></row><row r="2"><c r="A2"><v>7</v></c></row>)"
    R"(<row r="3"><c r="A3" t="inlineStr"><is><t>note</t></is></c></row>)";

struct Case {
    const char* formula;
    const char* shown;
    // LibreOffice gives another result here, where the application's own rule is documented:
    // a number typed as text into SUM's arguments counts; a column past the table is #REF!;
    // a boolean cell joins as TRUE; the 1900 system has its 29 February; a date before 1900
    // has no text (TEXT gives #VALUE!); TEXT keeps a point with no digits after it ("1.");
    // OFFSET past the sheet's edge is #REF!.
    bool libreOfficeDiffers = false;
};

// What the application shows for each (LibreOffice calculates the same, but where noted:
// ProgramFilesTest compares).
inline const Case kCases[] = {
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
    {"SUM(A1,A2,\"3\")", "n:6", true},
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
    {"VLOOKUP(2,A1:B2,3,FALSE)", "e:#REF!", true},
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
    {"CONCATENATE(C1,\"-\",A1,D1)", "s:apple-1TRUE", true},
    {"TRIM(\"  a  b \")", "s:a b"},
    {"UPPER(C1)", "s:APPLE"},
    {"DATE(2024,1,31)", "n:45322"},
    {"DATE(2024,13,1)", "n:45658"},
    {"DATE(2024,3,0)", "n:45351"},
    {"YEAR(45322)", "n:2024"},
    {"MONTH(45322)", "n:1"},
    {"DAY(45322)", "n:31"},
    {"DAY(60)", "n:29", true},
    {"A1/3", "n:0.333333333333333"},
    {"A2*50%", "n:1"},
    {"SUM(A1:A2)%", "n:0.03"},
    {"2^50%", "n:1.4142135623731"},
    {"-B1%^2", "n:0.01"},
    {"\"50\"%&\"%\"", "s:0.5%"},
    {"TEXT(1234.567,\"#,##0.00\")", "s:1,234.57"},
    {"TEXT(0.256,\"0%\")", "s:26%"},
    {"TEXT(A1,\"000\")", "s:001"},
    {"TEXT(2.345,\"0.00\")", "s:2.35"},
    {"TEXT(1234567,\"#,##0,\")", "s:1,235"},
    {"TEXT(-1234.5,\"#,##0.0;(#,##0.0)\")", "s:(1,234.5)"},
    {"TEXT(12345678,\"0.00E+00\")", "s:1.23E+07"},
    {"TEXT(\"12\",\"0.0\")", "s:12.0"},
    {"TEXT(C1,\"@\")", "s:apple"},
    {"TEXT(45322,\"yyyy-mm-dd\")", "s:2024-01-31"},
    {"TEXT(45322,\"yyyy\"\"年\"\"m\"\"月\"\"d\"\"日\"\"\")", "s:2024年1月31日"},
    {"TEXT(45322,\"dddd d mmm\")", "s:Wednesday 31 Jan"},
    {"TEXT(45322.75,\"yyyy/m/d hh:mm:ss\")", "s:2024/1/31 18:00:00"},
    {"TEXT(0.5,\"h:mm AM/PM\")", "s:12:00 PM"},
    {"TEXT(-1,\"yyyy\")", "e:#VALUE!", true},
    {"TEXT(0,\"#,##0;-#,##0;\"\"-\"\"\")", "s:-"},
    {"TEXT(-5,\"[Red]0.0\")", "s:-5.0"},
    {"TEXT(0.5,\"#.##\")", "s:.5"},
    {"TEXT(1,\"0.##\")", "s:1.", true},
    {"TEXT(5,\"\"\"No.\"\"000\")", "s:No.005"},
    {"TEXT(1234567,\"0.0,,\"\"M\"\"\")", "s:1.2M"},
    {"TEXT(1234.5,\"[$¥-804]#,##0.00\")", "s:¥1,234.50"},
    {"TEXT(123,\"General\")", "s:123"},
    {"TEXT(1.5,\"[h]:mm\")", "s:36:00"},
    {"TEXT(45322,\"mmmm\")", "s:January"},
    {"TEXT(1/86400,\"hh:mm:ss.00\")", "s:00:00:01.00"},
    {"SUMPRODUCT(A1:A2,B1:B2)", "n:50"},
    {"SUMPRODUCT((B1:B3>15)*B1:B3)", "n:50"},
    {"SUMPRODUCT(--(C1:C3<>\"apple\"))", "n:2"},
    {"SUMPRODUCT(A1:A3,B1:B3)", "n:50"},
    {"SUMPRODUCT(A1:A2,B1:B3)", "e:#VALUE!"},
    {"SUM(OFFSET(A1,0,1,3,1))", "n:60"},
    {"OFFSET(B1,2,0)", "n:30"},
    {"OFFSET(A1,-1,0)", "e:#REF!", true},
    {"INDIRECT(\"B2\")", "n:20"},
    {"SUM(INDIRECT(\"明细!A1:A2\"))", "n:12"},
    {"INDIRECT(\"B\"&A2)", "n:20"},
    {"INDIRECT(\"R3C2\",FALSE)", "n:30"},
    {"INDIRECT(\"B0\")", "e:#REF!"},
    {"VALUE(\"12.5\")", "n:12.5"},
    {"VALUE(\"1,234\")", "n:1234"},
    {"VALUE(\"50%\")", "n:0.5"},
    {"VALUE(\"abc\")", "e:#VALUE!"},
    {"FIND(\"n\",C2)", "n:3"},
    {"FIND(\"B\",C2,2)", "e:#VALUE!"},
    {"SEARCH(\"b\",C2)", "n:1"},
    {"SEARCH(\"n?n\",C2)", "n:3"},
    {"SUBSTITUTE(C2,\"a\",\"o\")", "s:Bonono"},
    {"SUBSTITUTE(C2,\"a\",\"o\",2)", "s:Banona"},
    {"REPLACE(\"abcdef\",2,3,\"X\")", "s:aXef"},
    {"REPT(\"ab\",3)", "s:ababab"},
    {"EXACT(\"a\",\"A\")", "b:0"},
    {"EXACT(C1,\"apple\")", "b:1"},
    {"COUNTIFS(B1:B3,\">15\",C1:C3,\"c*\")", "n:1"},
    {"SUMIFS(B1:B3,A1:A3,\">=1\",C1:C3,\"<>apple\")", "n:20"},
    {"AVERAGEIFS(B1:B3,B1:B3,\">10\")", "n:25"},
    {"AVERAGEIFS(B1:B3,B1:B3,\">99\")", "e:#DIV/0!"},
    {"COUNTIFS(B1:B3,\">15\",C1:C2,\"c*\")", "e:#VALUE!"},
    {"_xlfn.MAXIFS(B1:B3,C1:C3,\"<>apple\")", "n:30"},
    {"_xlfn.MINIFS(B1:B3,C1:C3,\"<>apple\")", "n:20"},
    {"CHOOSE(2,\"a\",\"b\",\"c\")", "s:b"},
    {"SUM(CHOOSE(2,A1:A3,B1:B3))", "n:60"},
    {"CHOOSE(4,1,2)", "e:#VALUE!"},
    {"ROW(B3)", "n:3"},
    {"COLUMN()", "n:6"},
    {"ROWS(A1:B3)", "n:3"},
    {"COLUMNS(A1:D1)", "n:4"},
    {"WEEKDAY(45322)", "n:4"},
    {"WEEKDAY(45322,2)", "n:3"},
    {"WEEKDAY(45322,3)", "n:2"},
    {"EDATE(45322,-2)", "n:45260"},
    {"EDATE(45322,1)", "n:45351"},
    {"EOMONTH(45322,1)", "n:45351"},
    {"IFERROR(FIND(\"z\",C1),\"none\")", "s:none"},
};

// The formulas go into column F from this row down, one a row.
constexpr int kFirstCaseRow = 10;

// The sheet "Data": the values, then each case's formula with no stored result.
inline std::string CaseSheet() {
    std::string data = kData;
    int row = kFirstCaseRow;
    for (const Case& c : kCases) {
        const std::string r = std::to_string(row++);
        data +=
            "<row r=\"" + r + "\"><c r=\"F" + r + "\"><f>" + Escaped(c.formula) + "</f></c></row>";
    }
    return data;
}

}  // namespace calctest
