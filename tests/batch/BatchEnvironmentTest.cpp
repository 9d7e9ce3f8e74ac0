// excelmerge-batch as a user starts it: its own process, in the user's language, time zone and
// file names. Values written by another program (Gnumeric) arrive exactly whatever LANG and TZ
// say, and files named in GBK bytes (as Chinese Windows names them) merge and save under their
// own names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "automation/Dispatch.h"
#include "bench/corpus/BlankWorkbook.h"
#include "merge/MergeJob.h"
#include "spreadsheet/application/SpreadsheetApplication.h"
#include "tests/support/Process.h"
#include "tests/support/TestFiles.h"
#include "util/PathText.h"
#include "value/VariantConversion.h"

namespace {

namespace fs = std::filesystem;
using automation::Arg;
using automation::Variant;
using automation::VarType;
using ::testing::HasSubstr;

const std::string kProgram = EXCELMERGE_BATCH_PROGRAM;
// Made by Gnumeric from gnumeric-values.gnumeric (ssconvert --export-type=
// Gnumeric_Excel:excel_biff8): numbers, percent, currency, dates from 1900 to 9999,
// date-times with seconds and in daylight-saving gaps and overlaps, times alone; 8 rows of 6.
const std::string kGnumericSource =
    std::string(EXCELMERGE_SOURCE_DIR) + "/tests/data/gnumeric-values.xls";
constexpr int kRows = 8, kColumns = 6;

std::shared_ptr<automation::DispatchObject> OpenFirstSheet(const std::string& path) {
    auto app = spreadsheet::CreateSpreadsheetApplication();
    auto books = automation::AsObject(automation::Get(*app, "WorkBooks"), "WorkBooks");
    automation::Call(*books, "Open", {Arg::ByVal(Variant(util::PathToWide(path)))});
    auto sheet = automation::AsObject(
        automation::Get(*app, "WorkSheets", {Arg::ByVal(std::int32_t{1})}), "WorkSheets");
    automation::Call(*sheet, "Activate");
    return app;
}

Variant CellValue(automation::DispatchObject& app, int row, int column) {
    auto cell = automation::AsObject(
        automation::Get(app, "Cells",
                        {Arg::ByVal(std::int32_t{row}), Arg::ByVal(std::int32_t{column})}),
        "Cells");
    return automation::Get(*cell, "Value");
}

// Every cell of a sheet's first rows.
std::vector<std::vector<Variant>> Cells(const std::string& path, int firstRow) {
    auto app = OpenFirstSheet(path);
    std::vector<std::vector<Variant>> cells(kRows);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            cells[r].push_back(CellValue(*app, firstRow + r, c + 1));
    return cells;
}

// What a source cell gives in the target: the same kind and value, except that a currency
// amount is written as its number (its text carries no currency) and comes back as one.
Variant Expected(const Variant& source) {
    if (source.type() == VarType::Currency)
        return Variant(static_cast<double>(source.currencyScaled()) / 10000);
    return source;
}

std::string Show(const Variant& v) {
    return automation::DescribeVariant(v);
}

// The run's environment: only LANG and TZ speak for the user.
std::vector<std::string> Environment(const std::string& lang, const std::string& tz) {
    return {"LANG=" + lang, "TZ=" + tz,    "LC_ALL",      "LC_NUMERIC",
            "LC_TIME",      "LC_MONETARY", "LC_MESSAGES", "LANGUAGE"};
}

class BatchEnvironmentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testsupport::HaveProgram(kProgram))
            GTEST_SKIP() << kProgram << " is not built";
        spreadsheet::RegisterSpreadsheetApplication();
    }

    std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

    // A new blank .xls target; the engine's helpers take UTF-8 names, so it is made under an
    // ASCII name and renamed.
    std::string NewWorkbook(const std::string& name, std::vector<bench::TextCell> cells = {}) {
        const std::string made = Path("made.xls");
        bench::WriteBlankWorkbook(made, {});
        if (!cells.empty())
            bench::FillWorkbook(made, cells);
        fs::rename(made, Path(name));
        return Path(name);
    }

    // Merges the Gnumeric source's 8 rows of 6 into target rows 1 to 8 under lang and tz,
    // and compares every cell with the source's.
    void MergeValuesUnder(const std::string& lang, const std::string& tz) {
        SCOPED_TRACE("LANG=" + lang + " TZ=" + tz);
        const std::string target = NewWorkbook("target.xls");
        const testsupport::ProcessResult run = testsupport::RunProgram(
            kProgram,
            {"--target", target, "--target-sheet", "1", "--source-sheet", "1", "--target-start-row",
             "1", "--target-to-column", std::to_string(kColumns), "--source-to-row",
             std::to_string(kRows), kGnumericSource},
            Environment(lang, tz));
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.output, std::string(merge::kMessageDone) + "\n");
        const auto arrived = Cells(target, 1);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                EXPECT_TRUE(arrived[r][c] == Expected(source_[r][c]))
                    << "row " << r + 1 << " column " << c + 1 << ": " << Show(source_[r][c])
                    << " arrived as " << Show(arrived[r][c]);
    }

    void ReadSource() {
        source_ = Cells(kGnumericSource, 1);
        // Not a vacuous comparison: the source holds numbers, dates and date-times.
        ASSERT_EQ(source_[0][1].type(), VarType::R8) << Show(source_[0][1]);
        ASSERT_EQ(source_[2][3].type(), VarType::Date) << Show(source_[2][3]);
        ASSERT_EQ(source_[5][0].type(), VarType::Date) << Show(source_[5][0]);
        ASSERT_DOUBLE_EQ(source_[2][3].doubleValue(), 9788);  // 1926-10-18
    }

    testsupport::TemporaryDirectory dir_;
    std::vector<std::vector<Variant>> source_;
};

// The languages in which the year or the digits once went wrong, and some in which they
// never did; the Qt data of each (short date format, digits, day periods) differ.
TEST_F(BatchEnvironmentTest, EveryValueSurvivesEveryLanguage) {
    ReadSource();
    for (const char* lang :
         {"en_US.UTF-8", "de_DE.UTF-8", "ko_KR.UTF-8", "ar_EG.UTF-8", "fa_IR.UTF-8", "zh_TW.UTF-8",
          "C",           "C.UTF-8",     "es_ES.UTF-8", "it_IT.UTF-8", "hi_IN.UTF-8", "th_TH.UTF-8",
          "ms_MY.UTF-8", "zh_CN.UTF-8", "zh_HK.UTF-8", "ja_JP.UTF-8", "en_GB.UTF-8", "fr_FR.UTF-8",
          "pt_BR.UTF-8", "ru_RU.UTF-8", "tr_TR.UTF-8"})
        MergeValuesUnder(lang, "UTC");
}

// A cell's date-time has no zone: the ones that fall into a clock's daylight-saving gap or
// overlap (rows 6 and 7 of the source) arrive unchanged in the zone that has that gap.
TEST_F(BatchEnvironmentTest, EveryDateTimeSurvivesEveryTimeZone) {
    ReadSource();
    for (const char* tz :
         {"America/New_York", "Europe/Berlin", "Australia/Lord_Howe", "Asia/Shanghai"}) {
        MergeValuesUnder("en_US.UTF-8", tz);
        MergeValuesUnder("C.UTF-8", tz);
    }
}

// Files named in GBK bytes reach the program from its command line, a list file (itself named
// in GBK) and the folder search (a GBK folder); the target named in GBK is saved in place.
TEST_F(BatchEnvironmentTest, FilesNamedInGbkMergeAndSaveUnderTheirOwnNames) {
    const std::string january = "\xD2\xBB\xD4\xC2.xls";   // 一月
    const std::string february = "\xB6\xFE\xD4\xC2.xls";  // 二月
    const std::string folder = "\xCA\xFD\xBE\xDD";        // 数据
    const std::string found =
        "\xB1\xA8\xB1\xED"
        "2024.xls";  // 报表2024
    const std::string other =
        "\xB1\xA8\xB1\xED"
        "2023.xls";                                     // 报表2023: not the keyword
    const std::string list = "\xC1\xD0\xB1\xED.txt";    // 列表
    const std::string target = "\xBB\xE3\xD7\xDC.xls";  // 汇总
    NewWorkbook(january, {{1, 1, "一月"}});
    NewWorkbook(february, {{1, 1, "二月"}});
    fs::create_directory(Path(folder));
    NewWorkbook(folder + "/" + found, {{1, 1, "搜索"}});
    NewWorkbook(folder + "/" + other, {{1, 1, "不要"}});
    std::ofstream(Path(list), std::ios::binary) << Path(february) << "\n";
    NewWorkbook(target);

    const testsupport::ProcessResult run = testsupport::RunProgram(
        kProgram,
        {"--target", Path(target), "--target-sheet", "1", "--source-sheet", "1", "--sources-from",
         Path(list), "--search", Path(folder), "--keyword", "2024", "--report", Path("report.csv"),
         Path(january)},
        Environment("en_US.UTF-8", "UTC"));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, std::string(merge::kMessageDone) + "\n");

    auto app = OpenFirstSheet(Path(target));
    EXPECT_EQ(automation::VariantToString(CellValue(*app, 2, 1)), "一月");
    EXPECT_EQ(automation::VariantToString(CellValue(*app, 3, 1)), "二月");
    EXPECT_EQ(automation::VariantToString(CellValue(*app, 4, 1)), "搜索");
    EXPECT_EQ(automation::VariantToString(CellValue(*app, 5, 1)), "");

    // The save kept the name's bytes and left nothing beside it.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names,
              (std::set<std::string>{january, february, folder, list, target, "report.csv"}));

    // The report is UTF-8 and names each source as the user reads it.
    std::ifstream in(Path("report.csv"), std::ios::binary);
    const std::string report((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    EXPECT_TRUE(util::IsValidUtf8(report));
    EXPECT_THAT(report, HasSubstr("/一月.xls,1,1,2,"));
    EXPECT_THAT(report, HasSubstr("/数据/报表2024.xls,1,1,4,"));
}

// A failure names the file as the user reads it, not as replacement characters.
TEST_F(BatchEnvironmentTest, AFailureShowsAGbkNameReadably) {
    const std::string target = NewWorkbook("\xBB\xE3\xD7\xDC.xls");
    const testsupport::ProcessResult run =
        testsupport::RunProgram(kProgram,
                                {"--target", target, "--target-sheet", "1", "--source-sheet", "1",
                                 Path("\xB1\xA8\xB1\xED.xls")},  // 报表.xls, missing
                                Environment("C.UTF-8", "UTC"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, std::string(merge::kMessageFailed) + "\n");
    EXPECT_THAT(run.errors, HasSubstr("/报表.xls\" does not exist"));
    EXPECT_TRUE(util::IsValidUtf8(run.errors)) << run.errors;
}

}  // namespace
