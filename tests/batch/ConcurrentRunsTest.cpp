// Two real runs of the batch command into one target at the same time: the second waits for the
// first (or gives up with its reason), and no row either run reported is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "automation/Dispatch.h"
#include "bench/corpus/BlankWorkbook.h"
#include "spreadsheet/application/SpreadsheetApplication.h"
#include "tests/support/TestFiles.h"
#include "util/Env.h"
#include "value/VariantConversion.h"

namespace {

using automation::Arg;
using automation::Variant;

constexpr int kSourcesPerRun = 3000;  // as many as a real month of branch reports
constexpr int kRowsPerSource = 3;

struct BatchRun {
    pid_t pid = -1;
    std::string errors;  // a file holding its standard error
    int exitCode = -1;
};

BatchRun Start(const std::string& target, const std::string& source, const std::string& errors) {
    std::vector<std::string> args = {EXCELMERGE_BINARY_DIR "/app/batch/excelmerge-batch",
                                     "--target",
                                     target,
                                     "--target-sheet",
                                     "1",
                                     "--source-sheet",
                                     "1",
                                     "--source-to-row",
                                     std::to_string(kRowsPerSource),
                                     "--target-to-column",
                                     "1",
                                     "--skip-column",
                                     "1"};
    for (int i = 0; i < kSourcesPerRun; ++i)
        args.push_back(source);
    BatchRun run;
    run.errors = errors;
    run.pid = ::fork();
    if (run.pid == 0) {
        const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_WRONLY);
        if (fd < 0 || null < 0 || ::dup2(fd, 2) < 0 || ::dup2(null, 1) < 0)
            ::_exit(127);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::setenv("LANG", "C.UTF-8", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return run;
}

void Wait(BatchRun& run) {
    int status = 0;
    if (run.pid > 0 && ::waitpid(run.pid, &status, 0) == run.pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
}

// Column 1 of the target's first sheet from row 1 down to the first empty cell.
std::vector<std::string> TargetColumn(const std::string& target) {
    auto app = spreadsheet::CreateSpreadsheetApplication();
    auto books = automation::AsObject(automation::Get(*app, "WorkBooks"), "WorkBooks");
    automation::Call(*books, "Open", {Arg::ByVal(Variant::FromUtf8(target))});
    auto sheet =
        automation::AsObject(automation::Get(*app, "WorkSheets", {Arg::ByVal(1)}), "WorkSheets");
    automation::Call(*sheet, "Activate");
    std::vector<std::string> column;
    for (int row = 1;; ++row) {
        auto cell = automation::AsObject(
            automation::Get(*app, "Cells", {Arg::ByVal(row), Arg::ByVal(1)}), "Cells");
        std::string text = automation::VariantToString(automation::Get(*cell, "Value"));
        if (text.empty())
            return column;
        column.push_back(std::move(text));
    }
}

TEST(ConcurrentRuns, NoRunReportsSuccessWhileItsRowsAreLost) {
    spreadsheet::RegisterSpreadsheetApplication();
    testsupport::TemporaryDirectory dir;
    const std::string target = dir.File("target.xls");
    bench::WriteBlankWorkbook(target, {});
    bench::FillWorkbook(target, {{1, 1, "header"}});
    std::vector<std::string> sources;
    for (const char* name : {"a", "b"}) {
        const std::string source = dir.File(std::string(name) + ".xls");
        bench::WriteBlankWorkbook(source, {});
        std::vector<bench::TextCell> cells;
        for (int r = 1; r <= kRowsPerSource; ++r)
            cells.push_back({r, 1, std::string(name) + std::to_string(r)});
        bench::FillWorkbook(source, cells);
        sources.push_back(source);
    }

    // The test holds the target while both runs start, so both must wait and then race for it
    // however the machine schedules them.
    std::unique_ptr<util::FileLock> held = util::Env::Default().TryLockFile(target);
    ASSERT_NE(held, nullptr);
    BatchRun first = Start(target, sources[0], dir.File("a.err"));
    BatchRun second = Start(target, sources[1], dir.File("b.err"));
    const auto waiting = [](const BatchRun& run) {
        try {
            return testsupport::ReadWholeFile(run.errors).find("waiting") != std::string::npos;
        } catch (const std::runtime_error&) {
            return false;  // not started yet
        }
    };
    // Well within the runs' 30 seconds of patience.
    for (int tenths = 0; tenths < 200 && !(waiting(first) && waiting(second)); ++tenths)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(waiting(first) && waiting(second)) << "a run did not say that it waits";
    held.reset();
    Wait(first);
    Wait(second);
    const std::string firstErrors = testsupport::ReadWholeFile(first.errors);
    const std::string secondErrors = testsupport::ReadWholeFile(second.errors);
    ASSERT_TRUE(first.exitCode == 0 || second.exitCode == 0) << "neither run completed:\n"
                                                             << firstErrors << "\n"
                                                             << secondErrors;

    const std::vector<std::string> column = TargetColumn(target);
    std::multiset<std::string> rows(column.begin(), column.end());
    ASSERT_EQ(rows.count("header"), 1u);
    const int perRun = kSourcesPerRun * kRowsPerSource;
    for (const auto& [run, errors, name] :
         {std::tuple{&first, firstErrors, "a"}, std::tuple{&second, secondErrors, "b"}}) {
        SCOPED_TRACE(name);
        std::size_t written = 0;
        for (int r = 1; r <= kRowsPerSource; ++r)
            written += rows.count(name + std::to_string(r));
        if (run->exitCode == 0) {
            EXPECT_EQ(written, static_cast<std::size_t>(perRun))
                << "a run that succeeded lost rows";
        } else {
            // The loser gave up waiting for the winner, said why and wrote nothing.
            EXPECT_EQ(run->exitCode, 1) << errors;
            EXPECT_NE(errors.find("in use by another run"), std::string::npos) << errors;
            EXPECT_EQ(written, 0u);
        }
    }
    EXPECT_EQ(column.size(), 1u + perRun * static_cast<std::size_t>((first.exitCode == 0) +
                                                                    (second.exitCode == 0)));
}

}  // namespace
