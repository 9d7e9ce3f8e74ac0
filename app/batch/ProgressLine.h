#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "merge/MergeJob.h"

namespace batch {

// How the batch command shows its progress on standard error.
enum class ProgressStyle {
    None,     // not at all
    Lines,    // a line for every source done (standard error is a file or a pipe)
    InPlace,  // one line, rewritten as the run goes (standard error is a terminal)
};

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// Tells the run's progress: sources done of all, rows written, time since the start and the
// time left, estimated from the sources done so far. In place, the line is rewritten when a
// source is done and, while one is read, at most every kRedrawInterval. A dry run's line counts
// the rows it would write.
class ProgressLine : public merge::IProgressSink, public merge::IMergeObserver {
  public:
    ProgressLine(std::ostream& err, ProgressStyle style, Clock clock, bool dryRun = false);

    void SetMaximum(int maximum) override;
    void SetPosition(int position) override;
    void OnRowCopied(std::int32_t sourceRow, std::int32_t targetRow, int cells) override;
    void OnFinished(const merge::MergeOutcome& outcome) override;

    // Ends a line drawn in place, so that other output starts on a line of its own.
    void Interrupt();

    static constexpr std::chrono::milliseconds kRedrawInterval{200};

  private:
    std::string Text() const;
    void Draw();

    std::ostream& err_;
    ProgressStyle style_;
    Clock clock_;
    bool dryRun_;
    std::chrono::steady_clock::time_point start_, lastDrawn_;
    int maximum_ = 0, done_ = 0;
    std::int64_t rows_ = 0;
    bool lineShown_ = false;  // a line drawn in place stands unended
};

// "1:02:03" for hours, "2:03" below an hour.
std::string FormatDuration(std::chrono::seconds duration);

}  // namespace batch
