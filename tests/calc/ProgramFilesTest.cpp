// Workbooks with formulas that other programs wrote, through the embedded application: sources
// from openpyxl (no stored results) and XlsxWriter (0 stored, calculation asked for on load)
// give the calculated values, a target's totals over the merged rows are saved fresh for
// openpyxl to read, and LibreOffice calculates the function table as we do.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "automation/Dispatch.h"
#include "spreadsheet/application/SpreadsheetApplication.h"
#include "tests/calc/CalcTestSupport.h"
#include "tests/calc/FunctionCases.h"
#include "tests/support/Process.h"
#include "tests/support/TestFiles.h"

namespace {

using namespace spreadsheet;
using automation::Arg;
using automation::AutomationError;
using automation::DispatchObject;
using automation::Variant;
using ::testing::HasSubstr;

const std::string kPython = "/usr/bin/python3";
const std::string kScripts = std::string(EXCELMERGE_SOURCE_DIR) + "/tests/calc/";

class ProgramFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto made =
            testsupport::RunProgram(kPython, {kScripts + "make_formula_books.py", dir_.path()});
        if (made.exitCode != 0)
            GTEST_SKIP() << "openpyxl or XlsxWriter is missing: " << made.errors;
        app_ = CreateSpreadsheetApplication();
    }
    void TearDown() override {
        if (app_)
            automation::Call(*automation::AsObject(automation::Get(*app_, "WorkBooks"), "books"),
                             "Close");
    }

    void Open(const std::string& name) {
        automation::Call(*automation::AsObject(automation::Get(*app_, "WorkBooks"), "books"),
                         "Open", {Arg::ByVal(Variant(util::Utf8ToUtf16(dir_.File(name))))});
    }
    void Activate(int sheet) {
        automation::Call(*automation::AsObject(
                             automation::Get(*app_, "WorkSheets", {Arg::ByVal(sheet)}), "sheet"),
                         "Activate");
    }
    std::shared_ptr<DispatchObject> Cell(int row, int column) {
        return automation::AsObject(
            automation::Get(*app_, "Cells", {Arg::ByVal(row), Arg::ByVal(column)}), "Cells");
    }
    Variant ValueAt(int row, int column) { return automation::Get(*Cell(row, column), "Value"); }

    testsupport::TemporaryDirectory dir_;
    std::shared_ptr<DispatchObject> app_;
};

TEST_F(ProgramFiles, SourcesGiveTheValuesTheApplicationCalculates) {
    for (const char* name : {"openpyxl-source.xlsx", "xlsxwriter-source.xlsx"}) {
        SCOPED_TRACE(name);
        Open(name);
        EXPECT_EQ(ValueAt(1, 3), Variant(3.0));
        EXPECT_EQ(ValueAt(2, 3), Variant(u"xy"));
        EXPECT_EQ(ValueAt(3, 3), Variant(6.0));
        EXPECT_EQ(ValueAt(3, 4), Variant(u"big"));
    }
    // GCD is not calculated: XlsxWriter's stored 0 stands, openpyxl's formula has nothing.
    EXPECT_EQ(ValueAt(1, 4), Variant(0.0));
    Open("openpyxl-source.xlsx");
    try {
        ValueAt(1, 4);
        ADD_FAILURE() << "a formula that cannot be calculated gave a value";
    } catch (const AutomationError& e) {
        EXPECT_THAT(e.what(), HasSubstr("=GCD(4,6) in cell D1 of the worksheet \"Data\": "
                                        "the function GCD is not available"));
    }
}

TEST_F(ProgramFiles, TheSavedTargetHoldsFreshTotalsOverTheMergedRows) {
    Open("openpyxl-target.xlsx");
    for (int row = 2; row <= 4; ++row) {
        Variant value(std::u16string(1, char16_t(u'0' + row - 1)));
        automation::Put(*Cell(row, 1), "Value", Arg::ByRef(value));
    }
    Activate(2);
    EXPECT_EQ(ValueAt(1, 1), Variant(6.0)) << "read after the writes, before the save";
    automation::Call(*automation::AsObject(automation::Get(*app_, "activeworkbook"), "book"),
                     "save");
    const auto read = testsupport::RunProgram(
        kPython, {kScripts + "read_results.py", dir_.File("openpyxl-target.xlsx")});
    ASSERT_EQ(read.exitCode, 0) << read.errors;
    EXPECT_THAT(read.output, HasSubstr("汇总!A1 6 =SUM(明细!A:A)"));
    EXPECT_THAT(read.output, HasSubstr("汇总!B1 4 =COUNTA(明细!A:A)"));
    EXPECT_THAT(read.output, HasSubstr("汇总!C1 'over' =IF(A1>5,\"over\",\"under\")"));
    EXPECT_THAT(read.output, HasSubstr("明细!A4 3 "));
}

// The same target as LibreOffice saves it in .xls: the save writes each calculated result into
// its FORMULA record (a text in the STRING record after it) for xlrd and for us to read.
TEST_F(ProgramFiles, TheSavedXlsTargetHoldsFreshResultsOfEveryKind) {
    std::string error;
    const std::string target = testsupport::ConvertWithLibreOffice(
        dir_.File("openpyxl-target.xlsx"), "xls", dir_.path(), &error);
    if (target.empty())
        GTEST_SKIP() << error;
    Open("openpyxl-target.xls");
    for (int row = 2; row <= 4; ++row) {
        Variant value(std::u16string(1, char16_t(u'0' + row - 1)));
        automation::Put(*Cell(row, 1), "Value", Arg::ByRef(value));
    }
    automation::Call(*automation::AsObject(automation::Get(*app_, "activeworkbook"), "book"),
                     "save");
    automation::Call(*automation::AsObject(automation::Get(*app_, "WorkBooks"), "books"), "Close");

    const auto read = testsupport::RunProgram(kPython, {kScripts + "read_xls_results.py", target});
    ASSERT_EQ(read.exitCode, 0) << read.errors;
    for (const char* line : {"汇总!A1 number 6.0", "汇总!B1 number 4.0", "汇总!C1 text 'over'",
                             "汇总!D1 boolean True", "汇总!E1 error '#DIV/0!'", "汇总!F1 text ''",
                             "汇总!A3 number 2.0", "汇总!A5 number 6.0", "明细!A4 number 3.0"})
        EXPECT_THAT(read.output, HasSubstr(std::string(line) + "\n"));

    Open("openpyxl-target.xls");
    Activate(2);
    EXPECT_EQ(ValueAt(1, 1), Variant(6.0));
    EXPECT_EQ(ValueAt(1, 3), Variant(u"over"));
    EXPECT_EQ(ValueAt(1, 4), Variant(true));
    EXPECT_EQ(ValueAt(1, 6), Variant(u""));
    EXPECT_EQ(ValueAt(4, 1), Variant(4.0));
}

// Apache POI HSSF writes .xls formulas as tokens with 0 for every result and asks for the
// calculation on open (UNCALCED): the tokens become formulas and are calculated.
TEST_F(ProgramFiles, AnXlsFromApachePoiGivesTheCalculatedValues) {
    const std::string jars =
        "/usr/share/java/poi.jar:/usr/share/java/commons-collections4.jar:"
        "/usr/share/java/commons-math3.jar:/usr/share/java/commons-codec.jar";
    if (!testsupport::HaveProgram("javac") || !std::filesystem::exists("/usr/share/java/poi.jar"))
        GTEST_SKIP() << "no JDK or Apache POI (libapache-poi-java)";
    const auto compiled = testsupport::RunProgram(
        "javac",
        {"-encoding", "UTF-8", "-cp", jars, "-d", dir_.path(), kScripts + "PoiFormulaBook.java"});
    ASSERT_EQ(compiled.exitCode, 0) << compiled.errors;
    const auto written = testsupport::RunProgram(
        "java", {"-cp", jars + ":" + dir_.path(), "PoiFormulaBook", dir_.File("poi.xls")});
    ASSERT_EQ(written.exitCode, 0) << written.errors;
    Open("poi.xls");
    EXPECT_EQ(ValueAt(1, 3), Variant(3.0));
    EXPECT_EQ(ValueAt(1, 4), Variant(u"yes"));
    EXPECT_EQ(ValueAt(2, 1), Variant(12.0)) << "a sheet of its own, a defined name";
    EXPECT_EQ(ValueAt(2, 2), Variant(3.0));
    EXPECT_EQ(ValueAt(2, 3), Variant(2.0));
    EXPECT_EQ(ValueAt(2, 4), Variant(-1.8));
    EXPECT_EQ(ValueAt(3, 1), Variant(u"caught")) << "IFERROR as a call by name";
    EXPECT_EQ(ValueAt(3, 2), Variant(5.0)) << "COUNTIFS and SUMIFS as calls by name";
    EXPECT_EQ(ValueAt(3, 3), Variant(0.5)) << "the percent operator";
    EXPECT_EQ(ValueAt(3, 4), Variant(45351.0)) << "EDATE as a call by name";
}

// LibreOffice opens the table's workbook (no stored results), calculates it and saves its
// results; we read them and compare with ours.
TEST(LibreOfficeComparison, TheFunctionTableCalculatesAsLibreOfficeDoes) {
    testsupport::TemporaryDirectory dir;
    const std::string input = dir.File("cases.xlsx");
    const std::string bytes = calctest::TwoSheetPackage(calctest::CaseSheet(), calctest::kDetail);
    testsupport::WriteWholeFile(input, bytes);
    std::string error;
    const std::string converted =
        testsupport::ConvertWithLibreOffice(input, "xlsx", dir.File("out"), &error);
    if (converted.empty())
        GTEST_SKIP() << error;
    const auto theirs = xlsx::LoadXlsx(converted, testsupport::ReadWholeFile(converted));
    const auto ours = xlsx::LoadXlsx(input, bytes);
    calc::UpdateFormulas(*ours);
    int row = calctest::kFirstCaseRow;
    for (const calctest::Case& c : calctest::kCases) {
        const std::string mine = calctest::Shown(*ours, 0, row, 6);
        const std::string libreOffice = calctest::Shown(*theirs, 0, row, 6);
        if (c.libreOfficeDiffers)
            EXPECT_NE(mine, libreOffice) << "=" << c.formula;
        else
            EXPECT_EQ(mine, libreOffice) << "=" << c.formula;
        ++row;
    }
}

}  // namespace
