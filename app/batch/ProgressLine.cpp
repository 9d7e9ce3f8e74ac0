#include "app/batch/ProgressLine.h"

#include <cstdio>
#include <ostream>

#include "util/Tr.h"

namespace batch {

std::string FormatDuration(std::chrono::seconds duration) {
    const long long total = duration.count() < 0 ? 0 : duration.count();
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

ProgressLine::ProgressLine(std::ostream& err, ProgressStyle style, Clock clock, bool dryRun)
    : err_(err), style_(style), clock_(std::move(clock)), dryRun_(dryRun) {}

void ProgressLine::SetMaximum(int maximum) {
    maximum_ = maximum;
    start_ = lastDrawn_ = clock_();
}

void ProgressLine::SetPosition(int position) {
    done_ = position;
    if (position > 0)
        Draw();
}

void ProgressLine::OnRowCopied(std::int32_t, std::int32_t, int) {
    ++rows_;
    if (style_ == ProgressStyle::InPlace && clock_() - lastDrawn_ >= kRedrawInterval)
        Draw();
}

void ProgressLine::OnFinished(const merge::MergeOutcome&) {
    Interrupt();
}

void ProgressLine::Interrupt() {
    if (!lineShown_)
        return;
    err_ << "\n" << std::flush;
    lineShown_ = false;
}

std::string ProgressLine::Text() const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock_() - start_);
    std::string left = "?";
    if (done_ > 0)
        left = FormatDuration(elapsed * (maximum_ - done_) / done_);
    return (dryRun_
                ? util::Tr("batch", "workbook %1 of %2 done, %3 rows to write, %4 elapsed, %5 left")
                : util::Tr("batch", "workbook %1 of %2 done, %3 rows written, %4 elapsed, %5 left"))
        .Arg(done_)
        .Arg(maximum_)
        .Arg(rows_)
        .Arg(FormatDuration(elapsed))
        .Arg(left);
}

void ProgressLine::Draw() {
    switch (style_) {
        case ProgressStyle::None:
            return;
        case ProgressStyle::Lines:
            err_ << Text() << "\n" << std::flush;
            return;
        case ProgressStyle::InPlace: {
            lastDrawn_ = clock_();
            // Back to the line's start, and clear what a longer line left there.
            err_ << "\r\033[K" << Text() << std::flush;
            lineShown_ = true;
            return;
        }
    }
}

}  // namespace batch
