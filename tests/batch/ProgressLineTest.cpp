// The batch command's progress: one line rewritten in place on a terminal, plain lines
// otherwise, with the sources done, the rows written, the time spent and the time left.
#include "app/batch/ProgressLine.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace std::chrono_literals;

class ProgressLineTest : public ::testing::Test {
  protected:
    // Three workbooks of two rows each, ten seconds apart.
    std::string Run(batch::ProgressStyle style, bool dryRun = false) {
        std::ostringstream err;
        batch::ProgressLine progress(
            err, style, [this] { return now; }, dryRun);
        progress.SetMaximum(3);
        progress.SetPosition(0);
        for (int k = 1; k <= 3; ++k) {
            for (int row = 1; row <= 2; ++row) {
                now += 5s;
                progress.OnRowCopied(row, row, 1);
            }
            progress.SetPosition(k);
        }
        progress.OnFinished(merge::MergeOutcome::Completed());
        return err.str();
    }

    std::chrono::steady_clock::time_point now;
};

TEST_F(ProgressLineTest, PlainLinesOnePerWorkbook) {
    EXPECT_EQ(Run(batch::ProgressStyle::Lines),
              "workbook 1 of 3 done, 2 rows written, 0:10 elapsed, 0:20 left\n"
              "workbook 2 of 3 done, 4 rows written, 0:20 elapsed, 0:10 left\n"
              "workbook 3 of 3 done, 6 rows written, 0:30 elapsed, 0:00 left\n");
}

// On a terminal the line is redrawn from its start, also while a workbook is read once the
// redraw interval has passed, and ended once the run is over.
TEST_F(ProgressLineTest, OneLineInPlaceOnATerminal) {
    const std::string text = Run(batch::ProgressStyle::InPlace);
    EXPECT_EQ(text,
              "\r\033[Kworkbook 0 of 3 done, 1 rows written, 0:05 elapsed, ? left"
              "\r\033[Kworkbook 0 of 3 done, 2 rows written, 0:10 elapsed, ? left"
              "\r\033[Kworkbook 1 of 3 done, 2 rows written, 0:10 elapsed, 0:20 left"
              "\r\033[Kworkbook 1 of 3 done, 3 rows written, 0:15 elapsed, 0:30 left"
              "\r\033[Kworkbook 1 of 3 done, 4 rows written, 0:20 elapsed, 0:40 left"
              "\r\033[Kworkbook 2 of 3 done, 4 rows written, 0:20 elapsed, 0:10 left"
              "\r\033[Kworkbook 2 of 3 done, 5 rows written, 0:25 elapsed, 0:12 left"
              "\r\033[Kworkbook 2 of 3 done, 6 rows written, 0:30 elapsed, 0:15 left"
              "\r\033[Kworkbook 3 of 3 done, 6 rows written, 0:30 elapsed, 0:00 left\n");
}

// A dry run writes nothing: its line counts the rows it would write.
TEST_F(ProgressLineTest, ADryRunCountsTheRowsItWouldWrite) {
    EXPECT_EQ(Run(batch::ProgressStyle::Lines, true),
              "workbook 1 of 3 done, 2 rows to write, 0:10 elapsed, 0:20 left\n"
              "workbook 2 of 3 done, 4 rows to write, 0:20 elapsed, 0:10 left\n"
              "workbook 3 of 3 done, 6 rows to write, 0:30 elapsed, 0:00 left\n");
}

TEST_F(ProgressLineTest, NoneShowsNothing) {
    EXPECT_EQ(Run(batch::ProgressStyle::None), "");
}

TEST(FormatDurationTest, MinutesAndHours) {
    EXPECT_EQ(batch::FormatDuration(0s), "0:00");
    EXPECT_EQ(batch::FormatDuration(59s), "0:59");
    EXPECT_EQ(batch::FormatDuration(3599s), "59:59");
    EXPECT_EQ(batch::FormatDuration(3600s), "1:00:00");
    EXPECT_EQ(batch::FormatDuration(-5s), "0:00");
}

}  // namespace
