// When formulas are calculated (no stored result, calculation asked for on open, values written
// since), when their stored results stand, what cannot be calculated, and the saved results.

#include <gtest/gtest.h>

#include "spreadsheet/xlsx/XlsxCodec.h"
#include "tests/calc/CalcTestSupport.h"

namespace {

using namespace spreadsheet;
using calctest::LoadTwoSheets;
using calctest::Shown;

void Write(Workbook& wb, int sheet, int row, int column, const std::u16string& text) {
    xlsxtest::WriteText(wb, sheet, row, column, text);
    calc::NoteWritten(wb, sheet, CellRef{row, column});
}

TEST(Calculation, AWorkbookWithoutFormulasKeepsNoFormulaState) {
    auto wb = LoadTwoSheets(R"(<row r="1"><c r="A1"><v>1</v></c></row>)", "");
    EXPECT_EQ(wb->formulas(), nullptr);
    calc::UpdateFormulas(*wb);  // nothing to do, nothing fails
}

TEST(Calculation, StoredResultsStandUnlessTheFileAsksForCalculation) {
    const std::string data =
        R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c><c r="C1"><f>A1+B1</f><v>99</v></c></row>)";
    auto kept = LoadTwoSheets(data, "");
    calc::UpdateFormulas(*kept);
    EXPECT_EQ(Shown(*kept, 0, 1, 3), "n:99");
    EXPECT_EQ(kept->formulas()->state, nullptr) << "nothing to calculate builds nothing";

    // XlsxWriter stores 0 and asks for a full calculation on load.
    auto asked = LoadTwoSheets(data, "", R"(<calcPr fullCalcOnLoad="1"/>)");
    calc::UpdateFormulas(*asked);
    EXPECT_EQ(Shown(*asked, 0, 1, 3), "n:3");
}

TEST(Calculation, SharedFormulasAndNamesAreCalculated) {
    auto wb = LoadTwoSheets(
        R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><f t="shared" ref="B1:B3" si="0">A1*Rate</f></c></row>)"
        R"(<row r="2"><c r="A2"><v>2</v></c><c r="B2"><f t="shared" si="0"/></c></row>)"
        R"(<row r="3"><c r="A3"><v>3</v></c><c r="B3"><f t="shared" si="0"/></c></row>)"
        R"(<row r="4"><c r="B4"><f>_xlfn.IFNA(Total,0)</f></c></row>)",
        "",
        R"(<definedNames><definedName name="Rate">明细!$A$1</definedName><definedName name="Total">SUM(Data!$B$1:$B$3)</definedName></definedNames>)");
    wb->worksheet(1).Load(1, 1, Cell{10, 0, 0, CellType::Number});
    calc::UpdateFormulas(*wb);
    EXPECT_EQ(Shown(*wb, 0, 1, 2), "n:10");
    EXPECT_EQ(Shown(*wb, 0, 2, 2), "n:20");
    EXPECT_EQ(Shown(*wb, 0, 3, 2), "n:30");
    EXPECT_EQ(Shown(*wb, 0, 4, 2), "n:60");
}

// A total on another sheet over the merged column, and a chain through a second formula.
TEST(Calculation, WrittenValuesRecalculateWhatDependsOnThem) {
    auto wb = LoadTwoSheets(
        R"(<row r="1"><c r="A1"><f>SUM(明细!A:A)</f><v>0</v></c><c r="B1"><f>COUNTA(明细!A:A)</f><v>1</v></c><c r="C1"><f>A1*2</f><v>0</v></c><c r="D1"><f>1+1</f><v>7</v></c></row>)",
        R"(<row r="1"><c r="A1" t="inlineStr"><is><t>金额</t></is></c></row>)");
    calc::UpdateFormulas(*wb);
    EXPECT_EQ(Shown(*wb, 0, 1, 1), "n:0");
    for (int row = 2; row <= 4; ++row)
        Write(*wb, 1, row, 1, std::u16string(1, char16_t(u'0' + row - 1)));
    calc::UpdateFormulas(*wb);
    EXPECT_EQ(Shown(*wb, 0, 1, 1), "n:6");
    EXPECT_EQ(Shown(*wb, 0, 1, 2), "n:4");
    EXPECT_EQ(Shown(*wb, 0, 1, 3), "n:12");
    EXPECT_EQ(Shown(*wb, 0, 1, 4), "n:7") << "a formula that reads nothing written stands";

    // A formula overwritten by a value is a value from then on.
    Write(*wb, 0, 1, 1, u"100");
    Write(*wb, 1, 5, 1, u"5");
    calc::UpdateFormulas(*wb);
    EXPECT_EQ(Shown(*wb, 0, 1, 1), "n:100");
    EXPECT_EQ(Shown(*wb, 0, 1, 3), "n:200");
}

// OFFSET and INDIRECT read cells their own references do not name: a formula that uses them,
// directly or through a defined name, follows a write anywhere, with what reads it.
TEST(Calculation, OffsetAndIndirectFollowEveryWrite) {
    auto wb = LoadTwoSheets(
        R"(<row r="1"><c r="A1"><f>SUM(OFFSET(明细!A1,0,0,COUNTA(明细!B:B),1))</f><v>1</v></c>)"
        R"(<c r="B1"><f>INDIRECT("明细!A"&amp;2)</f><v>0</v></c><c r="C1"><f>SUM(Rows)</f><v>1</v></c>)"
        R"(<c r="D1"><f>B1*10</f><v>0</v></c></row>)",
        R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>1</v></c></row>)",
        R"(<definedNames><definedName name="Rows">OFFSET(明细!$A$1,0,0,COUNTA(明细!$B:$B),1)</definedName></definedNames>)");
    calc::UpdateFormulas(*wb);
    EXPECT_EQ(Shown(*wb, 0, 1, 1), "n:1");
    Write(*wb, 1, 2, 1, u"5");
    calc::UpdateFormulas(*wb);
    EXPECT_EQ(Shown(*wb, 0, 1, 1), "n:1") << "B2 is still empty: the block stays one row";
    EXPECT_EQ(Shown(*wb, 0, 1, 2), "n:5");
    EXPECT_EQ(Shown(*wb, 0, 1, 4), "n:50");
    Write(*wb, 1, 2, 2, u"x");
    calc::UpdateFormulas(*wb);
    EXPECT_EQ(Shown(*wb, 0, 1, 1), "n:6");
    EXPECT_EQ(Shown(*wb, 0, 1, 3), "n:6") << "through the name";
}

// A merge writes rows of cells one after another; each written cell counts, wherever it lies
// in the rows written.
TEST(Calculation, EveryCellOfWrittenRowsRecalculatesItsReaders) {
    auto wb = LoadTwoSheets(
        R"(<row r="1"><c r="A1"><f>明细!A2</f><v>0</v></c><c r="B1"><f>明细!B3</f><v>0</v></c><c r="C1"><f>明细!C4</f><v>0</v></c><c r="D1"><f>明细!B5</f><v>0</v></c><c r="E1"><f>明细!A6</f><v>0</v></c></row>)",
        "");
    calc::UpdateFormulas(*wb);
    int n = 0;
    for (int row = 2; row <= 4; ++row)
        for (int column = 1; column <= 3; ++column)
            Write(*wb, 1, row, column, std::u16string(1, char16_t(u'a' + n++)));
    Write(*wb, 1, 5, 2, u"j");
    Write(*wb, 1, 6, 1, u"k");
    calc::UpdateFormulas(*wb);
    EXPECT_EQ(Shown(*wb, 0, 1, 1), "s:a");
    EXPECT_EQ(Shown(*wb, 0, 1, 2), "s:e");
    EXPECT_EQ(Shown(*wb, 0, 1, 3), "s:i");
    EXPECT_EQ(Shown(*wb, 0, 1, 4), "s:j");
    EXPECT_EQ(Shown(*wb, 0, 1, 5), "s:k");
}

TEST(Calculation, WhatCannotBeCalculatedFailsOnlyWithoutAStoredResult) {
    auto wb = LoadTwoSheets(
        R"(<row r="1"><c r="A1"><f>GCD(4,6)</f></c><c r="B1"><f>GCD(4,6)</f><v>1</v></c>)"
        R"(<c r="C1"><f>[1]Other!A1</f></c><c r="D1"><f>E1+1</f></c><c r="E1"><f>D1+1</f></c>)"
        R"(<c r="F1"><f>A1&amp;"x"</f></c><c r="G1"><f>B1&amp;"x"</f></c>)"
        R"(<c r="H1"><f>SUMPRODUCT(LEN(F1:G1))</f></c>)"
        R"(<c r="I1"><f t="array" ref="I1:J1">OFFSET(B1,0,0,1,2)</f><v>7</v></c>)"
        R"(<c r="K1"><f t="array" ref="K1">B1*2</f></c></row>)",
        "");
    calc::UpdateFormulas(*wb);
    EXPECT_EQ(Shown(*wb, 0, 1, 1),
              "fail:cannot calculate the formula =GCD(4,6) in cell A1 of the worksheet "
              "\"Data\": the function GCD is not available");
    EXPECT_EQ(Shown(*wb, 0, 1, 2), "n:1");
    EXPECT_NE(Shown(*wb, 0, 1, 3)
                  .find("in cell C1 of the worksheet \"Data\": it refers to "
                        "another workbook"),
              std::string::npos);
    EXPECT_NE(Shown(*wb, 0, 1, 4).find("circular reference"), std::string::npos)
        << Shown(*wb, 0, 1, 4);
    EXPECT_NE(Shown(*wb, 0, 1, 6)
                  .find("it reads A1, which cannot be calculated: the function "
                        "GCD is not available"),
              std::string::npos)
        << Shown(*wb, 0, 1, 6);
    EXPECT_EQ(Shown(*wb, 0, 1, 7), "s:1x");
    EXPECT_NE(Shown(*wb, 0, 1, 8).find("SUMPRODUCT over LEN of a range is not calculated"),
              std::string::npos)
        << "an array of a function's results: " << Shown(*wb, 0, 1, 8);
    EXPECT_EQ(Shown(*wb, 0, 1, 9), "n:7") << "an array formula's stored result";
    EXPECT_NE(Shown(*wb, 0, 1, 11).find("array formulas are not calculated"), std::string::npos)
        << Shown(*wb, 0, 1, 11);
}

// A name defined with what the .xls reader cannot translate (an array constant) is no missing
// name: the formulas that use it keep their stored results, or fail with the reason, rather
// than give #NAME?.
TEST(Calculation, FormulasOverANameThatCannotBeCalculatedKeepTheirResults) {
    auto wb = LoadTwoSheets(
        R"(<row r="1"><c r="A1"><f>Untranslated+1</f><v>5</v></c><c r="B1"><f>Untranslated+1</f></c>)"
        R"(<c r="D1"><f>Missing</f></c></row>)",
        "", R"(<calcPr fullCalcOnLoad="1"/>)");
    wb->formulas()->names.push_back({"Untranslated", -1, "", false});
    calc::UpdateFormulas(*wb);
    EXPECT_EQ(Shown(*wb, 0, 1, 1), "n:5");
    EXPECT_NE(Shown(*wb, 0, 1, 2).find("the name Untranslated cannot be calculated"),
              std::string::npos)
        << Shown(*wb, 0, 1, 2);
    EXPECT_EQ(Shown(*wb, 0, 1, 4), "e:#NAME?") << "a name the workbook does not define";
}

// The saved sheet keeps each formula's markup and gives it the new result and its type.
TEST(Calculation, TheSavedSheetHoldsTheNewResults) {
    auto wb = LoadTwoSheets(
        R"(<row r="1"><c r="A1" s="0"><f>SUM(明细!A:A)</f><v>0</v></c><c r="B1" t="str"><f>IF(A1&gt;5,"big","small")</f><v>small</v></c><c r="C1" t="b"><f>A1=0</f><v>1</v></c></row>)",
        "");
    for (int row = 1; row <= 3; ++row)
        Write(*wb, 1, row, 1, std::u16string(1, char16_t(u'0' + row)));
    calc::UpdateFormulas(*wb);
    const auto parts =
        xlsxtest::PartsOf(static_cast<xlsx::XlsxCodec&>(wb->codec()).SavedBytes(*wb));
    const std::string& sheet = parts.at("xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find(R"(<c r="A1" s="0"><f>SUM(明细!A:A)</f><v>6</v></c>)"), std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find(R"(<c r="B1" t="str"><f>IF(A1&gt;5,"big","small")</f><v>big</v></c>)"),
              std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find(R"(<c r="C1" t="b"><f>A1=0</f><v>0</v></c>)"), std::string::npos) << sheet;
}

}  // namespace
