// Every refusal a run meets before it writes a cell or saves, its dry run meets too, with the
// same reason: over one table of targets and sources that the engine refuses, the dry run's
// exit status and reason are those of the run that follows it, and the dry run leaves the
// target as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch/BatchCommand.h"
#include "automation/ClassRegistry.h"
#include "bench/corpus/BlankWorkbook.h"
#include "merge/MergeJob.h"
#include "spreadsheet/application/SpreadsheetApplication.h"
#include "tests/support/EnvWrapper.h"
#include "tests/support/TestFiles.h"
#include "tests/xls/BiffBuilder.h"
#include "util/Env.h"

namespace {

using ::testing::HasSubstr;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// The disk, except that one file may not be written, as a read-only mount would have it (the
// tests may run as root, whom permission bits do not stop).
class ReadOnlyFileEnv : public testsupport::EnvWrapper {
  public:
    explicit ReadOnlyFileEnv(std::string file) : EnvWrapper(Default()), file_(std::move(file)) {}
    std::string WriteRefusal(const std::string& path) override {
        return path == file_ ? "\"" + path + "\" is on a file system mounted read-only"
                             : EnvWrapper::WriteRefusal(path);
    }

  private:
    std::string file_;
};

// A bare BIFF workbook stream of one empty sheet: BIFF8 with its contents protected (every
// cell locked), or an Excel 5.0/95 one.
std::string ProtectedBiff8Sheet() {
    using namespace xlstest;
    return BuildStream(StandardXfs(), {{u"Locked", {Rec(rec::kProtect, U16(1))}}});
}
std::string Biff5Workbook() {
    using namespace xlstest;
    std::vector<std::string> xfs(16, Rec(rec::kXf, std::string(16, '\0')));
    return BuildStream(xfs, {{u"S", {}}}, false, 1252);
}

class DryRunRefusalsTest : public ::testing::Test {
  public:
    struct Verdict {
        int rc = 0;
        std::string err;
    };

    // Runs the command with every instance opening and saving through env.
    Verdict Run(std::vector<std::string> args, util::Env& env) {
        spreadsheet::ApplicationOptions options;
        options.env = &env;
        options.lockWaitSeconds = 1;
        options.notice = [](const std::string&) {};
        automation::ScopedRegistration registration(merge::kProgIdSpreadsheet, [options] {
            return spreadsheet::CreateSpreadsheetApplication(options);
        });
        std::vector<std::string> all = {"--target",           target, "--target-sheet",  "1",
                                        "--source-sheet",     "1",    "--source-to-row", "2",
                                        "--target-to-column", "2"};
        all.insert(all.end(), args.begin(), args.end());
        std::ostringstream out, err;
        Verdict verdict;
        verdict.rc = batch::RunBatchCommand(all, out, err, batch::ProgressStyle::None);
        verdict.err = err.str();
        return verdict;
    }

    testsupport::TemporaryDirectory dir;
    std::string target = dir.File("target.xls");
    std::string source = dir.File("source.xls");
    std::unique_ptr<util::Env> env;            // null: the disk
    std::unique_ptr<util::FileLock> otherRun;  // a lock another run holds on the target
    std::vector<std::string> sources = {source};
};

TEST_F(DryRunRefusalsTest, TheDryRunIsRefusedWhereAndWhyTheRunIs) {
    struct Case {
        const char* name;
        std::function<void(DryRunRefusalsTest&)> arrange;
        std::vector<std::string> args;
        const char* reason;  // part of the reason on standard error; empty: the run completes
    };
    const std::vector<Case> cases = {
        {"nothing refuses", [](auto&) {}, {}, ""},
        {"an office suite holds the target",
         [](auto& t) {
             WriteWholeFile(t.dir.File(".~lock.target.xls#"),
                            ",zhang,office-pc,13.12.2026 08:00,file:///home/zhang;");
         },
         {},
         "is open in another program (LibreOffice, by zhang on office-pc)"},
        {"another run holds the target",
         [](auto& t) { t.otherRun = util::Env::Default().TryLockFile(t.target); },
         {},
         "is in use by another run of this program"},
        {"the target is read-only",
         [](auto& t) { t.env = std::make_unique<ReadOnlyFileEnv>(t.target); },
         {},
         "mounted read-only"},
        {"a protected sheet's cells are locked",
         [](auto& t) { WriteWholeFile(t.target, ProtectedBiff8Sheet()); },
         {},
         "the cell is locked and the worksheet \"Locked\" is protected"},
        {"a text target cannot be saved",
         [](auto& t) {
             t.target = t.dir.File("target.csv");
             WriteWholeFile(t.target, "a,b\n");
         },
         {},
         "cannot be saved as the merge target"},
        {"an Excel 95 target cannot be saved",
         [](auto& t) { WriteWholeFile(t.target, Biff5Workbook()); },
         {},
         "(BIFF5) workbook cannot be saved"},
        {"a source text is too long for a cell",
         [](auto& t) {
             t.sources = {t.dir.File("long.csv")};
             WriteWholeFile(t.sources[0], "short\n" + std::string(40000, 'x') + "\n");
         },
         {},
         "a text of 40000 characters is longer than a cell holds (32767)"},
        {"a row beyond the sheet",
         [](auto&) {},
         {"--target-start-row", "65536"},
         "writing target cell (65537, 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target = dir.File("target.xls");
        bench::WriteBlankWorkbook(target, {});
        bench::WriteBlankWorkbook(source, {});
        bench::FillWorkbook(source, {{1, 1, "a1"}, {1, 2, "b1"}, {2, 1, "a2"}, {2, 2, "b2"}});
        sources = {source};
        env.reset();
        c.arrange(*this);
        util::Env& files = env ? *env : util::Env::Default();
        std::vector<std::string> args = c.args;
        args.insert(args.end(), sources.begin(), sources.end());

        const std::string before = ReadWholeFile(target);
        std::vector<std::string> dryArgs = args;
        dryArgs.insert(dryArgs.begin(), "--dry-run");
        const Verdict dry = Run(dryArgs, files);
        EXPECT_EQ(ReadWholeFile(target), before) << "the dry run changed the target";
        const Verdict real = Run(args, files);

        EXPECT_EQ(dry.rc, real.rc);
        EXPECT_EQ(dry.err, real.err);
        if (*c.reason == '\0') {
            EXPECT_EQ(real.rc, batch::kExitCompleted) << real.err;
        } else {
            EXPECT_EQ(real.rc, batch::kExitFailed);
            EXPECT_THAT(real.err, HasSubstr(c.reason));
            // Each refusal is the one fact: no clean-up failure that merely follows from it.
            EXPECT_THAT(real.err, ::testing::Not(HasSubstr("; then")));
        }
        otherRun.reset();
        std::remove(dir.File(".~lock.target.xls#").c_str());
    }
}

}  // namespace
