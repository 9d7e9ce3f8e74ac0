// The batch command's dry run and report against the recording spreadsheet server: a dry run
// changes nothing and predicts exactly the rows, the failure and the reason of the run that
// follows it; the report's lines say where every source row went.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "app/batch/BatchCommand.h"
#include "tests/merge/FakeSpreadsheet.h"
#include "merge/MergeJob.h"

namespace {

using automation::Variant;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kTarget[] = "/t/target.xls";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class DryRunReportTest : public ::testing::Test {
  public:
    DryRunReportTest() : registration_(merge::kProgIdSpreadsheet, world.Factory()) {
        world.files[kTarget].sheets.resize(1);
    }

    // A source whose first sheet holds rows × 2 texts "<path>:r<row>c<column>".
    void AddSource(const std::string& path, int rows) {
        auto& sheet = world.files[path].sheets.emplace_back();
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= 2; ++c)
                sheet[{r, c}] =
                    Variant::FromUtf8(path + ":r" + std::to_string(r) + "c" + std::to_string(c));
    }

    struct Result {
        int rc = 0;
        std::string out, err, report;
    };

    Result Run(std::vector<std::string> args, const std::string& reportName) {
        // Named by the process too: ctest runs these tests side by side, in one folder.
        const std::string report =
            ::testing::TempDir() + "/" + std::to_string(::getpid()) + "-" + reportName;
        std::vector<std::string> all = {"--target",       kTarget, "--target-sheet", "1",
                                        "--source-sheet", "1",     "--report",       report};
        all.insert(all.end(), args.begin(), args.end());
        std::ostringstream out, err;
        Result result;
        result.rc = batch::RunBatchCommand(all, out, err, batch::ProgressStyle::None);
        result.out = out.str();
        result.err = err.str();
        result.report = ReadFile(report);
        std::remove(report.c_str());
        return result;
    }

    // The dry run, then the real run; checks that the first changed nothing and foretold the
    // second exactly. Gives the dry run's result.
    Result DryRunThenRun(const std::vector<std::string>& args) {
        const fake::Book before = world.files[kTarget];
        std::vector<std::string> dryArgs = args;
        dryArgs.insert(dryArgs.begin(), "--dry-run");
        const Result dry = Run(dryArgs, "dry.csv");
        EXPECT_EQ(world.Count("Value put"), 0u);
        EXPECT_EQ(world.Count("save"), 0u);
        EXPECT_EQ(world.files[kTarget].sheets, before.sheets);
        world.log.clear();
        const Result real = Run(args, "real.csv");
        EXPECT_EQ(dry.rc, real.rc);
        EXPECT_EQ(dry.report, real.report);
        EXPECT_EQ(dry.err, real.err);  // the same reason, or none
        return dry;
    }

    fake::World world;
    automation::ScopedRegistration registration_;
};

TEST_F(DryRunReportTest, ADryRunForetellsTheRunExactly) {
    struct Case {
        const char* name;
        std::function<void(DryRunReportTest&)> arrange;
        std::vector<std::string> args;
        int rc;
        std::vector<std::string> output;  // lines the dry run prints among others
    };
    const std::vector<Case> cases = {
        {"the cursor carries over",
         [](auto& t) {
             t.AddSource("/s/a.xls", 3);
             t.AddSource("/s/b.xls", 3);
         },
         {"--source-to-row", "3", "--target-to-column", "2", "/s/a.xls", "/s/b.xls"},
         0,
         {"  target rows it would fill: 2 to 4", "  target rows it would fill: 5 to 7",
          "  cells it would write: 6",
          "the run would complete: 6 rows into target rows 2 to 7, 12 cells"}},
        {"occupied rows are skipped",
         [](auto& t) {
             t.AddSource("/s/a.xls", 10);
             for (int row : {2, 3, 10})
                 t.world.files[kTarget].sheets[0][{row, 5}] = Variant(1.0);
         },
         {"--source-to-row", "10", "--skip-column", "5", "/s/a.xls"},
         0,
         {"  target rows it would fill: 4 to 14"}},
        {"the filter leaves rows out",
         [](auto& t) {
             t.AddSource("/s/a.xls", 9);
             auto& sheet = t.world.files["/s/a.xls"].sheets[0];
             for (int row : {2, 3, 4, 5, 6, 7, 8})
                 sheet.erase({row, 2});
             sheet[{5, 2}] = Variant::FromUtf8("  ");
         },
         {"--source-to-row", "9", "--filter-column", "2", "/s/a.xls"},
         0,
         {"  rows read: 9", "  left out by the filter: 7 (rows 2, 3, 4, 5, 6, ...)",
          "  target rows it would fill: 2 to 3"}},
        {"a row past the last one fails",
         [](auto& t) {
             t.world.maxRow = 10;
             t.AddSource("/s/a.xls", 5);
         },
         {"--target-start-row", "8", "--source-to-row", "5", "/s/a.xls"},
         1,
         {"target \"/t/target.xls\", worksheet 1: its last row is 10",
          "  target rows it would fill: 8 to 10",
          "  passes the target worksheet's last row 10 at source row 4 (target row 11)",
          "the run would fail"}},
        {"without columns the cursor passes the last row and nothing fails",
         [](auto& t) {
             t.world.maxRow = 10;
             t.AddSource("/s/a.xls", 5);
         },
         {"--target-start-row", "8", "--source-to-row", "5", "--target-from-column", "2",
          "--target-to-column", "1", "/s/a.xls"},
         0,
         {"  cells it would write: 0",
          "  passes the target worksheet's last row 10 at source row 4 (target row 11)"}},
        {"skipping occupied rows runs past the last row",
         [](auto& t) {
             t.world.maxRow = 4;
             t.AddSource("/s/a.xls", 2);
             for (int row : {3, 4})
                 t.world.files[kTarget].sheets[0][{row, 1}] = Variant::FromUtf8("x");
         },
         {"--source-to-row", "2", "--skip-column", "1", "/s/a.xls"},
         1,
         {"  passes the target worksheet's last row 4 at source row 2 (target row 5)"}},
        {"the third of four sources is missing",
         [](auto& t) {
             for (const char* p : {"/s/1.xls", "/s/2.xls", "/s/4.xls"})
                 t.AddSource(p, 2);
         },
         {"--source-to-row", "2", "/s/1.xls", "/s/2.xls", "/s/3.xls", "/s/4.xls"},
         1,
         {"source 3 \"/s/3.xls\":", "the run would fail"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world = fake::World();
        world.files[kTarget].sheets.resize(1);
        c.arrange(*this);
        const Result dry = DryRunThenRun(c.args);
        EXPECT_EQ(dry.rc, c.rc);
        const std::vector<std::string> lines = Lines(dry.out);
        for (const std::string& line : c.output)
            EXPECT_THAT(lines, ::testing::Contains(line)) << dry.out;
        EXPECT_THAT(dry.out, Not(HasSubstr(merge::kMessageDone)));
    }
}

// Every line of the report against the target: a copied row's text is in the target row it
// names; the others say why they are not.
TEST_F(DryRunReportTest, TheReportSaysWhereEverySourceRowWent) {
    AddSource("/s/a,b.xls", 4);
    AddSource("/s/c.xls", 3);
    world.files["/s/a,b.xls"].sheets[0].erase({2, 2});  // filtered out
    world.files[kTarget].sheets[0][{3, 1}] = Variant::FromUtf8("occupied");
    world.files["/s/c.xls"].sheets[0][{2, 1}] = Variant::ErrorCode(0x800A07D7);  // fails
    const Result run = Run({"--source-to-row", "4", "--skip-column", "1", "--filter-column", "2",
                            "/s/a,b.xls", "/s/c.xls", "/s/d.xls"},
                           "report.csv");
    EXPECT_EQ(run.rc, 1);
    ASSERT_EQ(run.report.rfind("\xEF\xBB\xBF", 0), 0u) << "no byte order mark";
    const std::vector<std::string> lines = Lines(run.report.substr(3));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "source,sheet,source row,target row,left out",
                         "\"/s/a,b.xls\",1,1,2,",
                         "\"/s/a,b.xls\",1,2,,filtered",
                         "\"/s/a,b.xls\",1,3,4,",
                         "\"/s/a,b.xls\",1,4,5,",
                         "/s/c.xls,1,1,6,",
                         "/s/c.xls,1,2,,failed",
                         "/s/c.xls,1,3,,skipped past",
                         "/s/c.xls,1,4,,skipped past",
                         "/s/d.xls,1,1,,skipped past",
                         "/s/d.xls,1,2,,skipped past",
                         "/s/d.xls,1,3,,skipped past",
                         "/s/d.xls,1,4,,skipped past",
                     }));
    for (const auto& [path, sourceRow, targetRow] :
         {std::tuple{"/s/a,b.xls", 1, 2}, std::tuple{"/s/a,b.xls", 3, 4},
          std::tuple{"/s/a,b.xls", 4, 5}, std::tuple{"/s/c.xls", 1, 6}}) {
        const Variant* cell = world.SavedCell(kTarget, 0, targetRow, 1);
        ASSERT_NE(cell, nullptr) << targetRow;
        EXPECT_EQ(*cell,
                  Variant::FromUtf8(std::string(path) + ":r" + std::to_string(sourceRow) + "c1"));
    }
    EXPECT_EQ(world.SavedCell(kTarget, 0, 7, 1), nullptr);
}

TEST_F(DryRunReportTest, AWorkbookThatFailsAroundItsRowsFailsThemAll) {
    AddSource("/s/a.xls", 2);
    const Result run =
        Run({"--source-sheet", "2", "--source-to-row", "2", "/s/a.xls"}, "report.csv");
    EXPECT_EQ(run.rc, 1);
    EXPECT_EQ(Lines(run.report.substr(3)),
              (std::vector<std::string>{"source,sheet,source row,target row,left out",
                                        "/s/a.xls,2,1,,failed", "/s/a.xls,2,2,,failed"}));
}

TEST_F(DryRunReportTest, AReportThatCannotBeWrittenFailsTheCommand) {
    AddSource("/s/a.xls", 1);
    std::ostringstream out, err;
    const int rc =
        batch::RunBatchCommand({"--target", kTarget, "--target-sheet", "1", "--source-sheet", "1",
                                "--report", "/nonexistent/folder/report.csv", "/s/a.xls"},
                               out, err, batch::ProgressStyle::None);
    EXPECT_EQ(rc, batch::kExitFailed);
    EXPECT_THAT(err.str(), HasSubstr("cannot write the report \"/nonexistent/folder/report.csv\""));
    EXPECT_NE(world.SavedCell(kTarget, 0, 2, 1), nullptr);  // the merge itself went through
}

}  // namespace
