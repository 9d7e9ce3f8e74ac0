#include "app/batch/DryRunSummary.h"

#include <ostream>

#include "util/Tr.h"

namespace batch {

DryRunSummary::DryRunSummary(std::ostream& out, const merge::TMergeSettings& settings)
    : out_(out), settings_(settings) {}

void DryRunSummary::OnTargetSheet(std::int32_t lastRow) {
    lastRow_ = lastRow;
    out_ << util::Tr("batch", "target \"%1\", worksheet %2: its last row is %3")
                .Arg(settings_.TargetPath)
                .Arg(settings_.TargetSheetIndex + 1)
                .Arg(lastRow)
                .Str()
         << "\n";
}

void DryRunSummary::OnSourceStarted(int index, const std::string& path) {
    source_ = Source{};
    source_->index = index;
    source_->path = path;
}

void DryRunSummary::NotePassing(std::int32_t sourceRow, std::int32_t targetRow) {
    if (source_ && lastRow_ && targetRow > *lastRow_ && !source_->passed)
        source_->passed = {sourceRow, targetRow};
}

void DryRunSummary::OnRowCopied(std::int32_t sourceRow, std::int32_t targetRow, int cells) {
    if (!source_)
        return;
    ++source_->rowsRead;
    if (!source_->firstTarget)
        source_->firstTarget = targetRow;
    source_->lastTarget = targetRow;
    source_->cells += cells;
    NotePassing(sourceRow, targetRow);
}

void DryRunSummary::OnRowFiltered(std::int32_t sourceRow) {
    if (!source_)
        return;
    ++source_->rowsRead;
    ++source_->filtered;
    if (source_->firstFiltered.size() < kFilteredRowsShown)
        source_->firstFiltered.push_back(sourceRow);
}

void DryRunSummary::OnSourceDone(int) {
    PrintSource();
}

void DryRunSummary::PrintSource() {
    if (!source_)
        return;
    const Source& s = *source_;
    out_ << util::Tr("batch", "source %1 \"%2\":").Arg(s.index + 1).Arg(s.path).Str() << "\n";
    out_ << "  " << util::Tr("batch", "rows read: %1").Arg(s.rowsRead).Str() << "\n";
    if (s.filtered == 0) {
        out_ << "  " << util::Tr("batch", "left out by the filter: none").Str() << "\n";
    } else {
        std::string rows;
        for (const std::int32_t row : s.firstFiltered)
            rows += (rows.empty() ? "" : ", ") + std::to_string(row);
        if (static_cast<std::size_t>(s.filtered) > s.firstFiltered.size())
            rows += ", ...";
        out_ << "  "
             << util::Tr("batch", "left out by the filter: %1 (rows %2)")
                    .Arg(s.filtered)
                    .Arg(rows)
                    .Str()
             << "\n";
    }
    if (s.firstTarget)
        out_ << "  "
             << util::Tr("batch", "target rows it would fill: %1 to %2")
                    .Arg(*s.firstTarget)
                    .Arg(*s.lastTarget)
                    .Str()
             << "\n";
    else
        out_ << "  " << util::Tr("batch", "target rows it would fill: none").Str() << "\n";
    out_ << "  " << util::Tr("batch", "cells it would write: %1").Arg(s.cells).Str() << "\n";
    if (s.passed)
        out_ << "  "
             << util::Tr("batch",
                         "passes the target worksheet's last row %1 at source row %2 (target "
                         "row %3)")
                    .Arg(*lastRow_)
                    .Arg(s.passed->first)
                    .Arg(s.passed->second)
                    .Str()
             << "\n";
    rows_ += s.rowsRead - s.filtered;
    cells_ += s.cells;
    if (s.firstTarget && !firstTarget_)
        firstTarget_ = s.firstTarget;
    if (s.lastTarget)
        lastTarget_ = s.lastTarget;
    source_.reset();
}

void DryRunSummary::OnFinished(const merge::MergeOutcome& outcome) {
    const merge::MergeOutcome::Place& place = outcome.place();
    if (outcome.kind() == merge::MergeOutcome::Kind::Failed && place.inRow)
        NotePassing(place.row, place.targetRow);
    PrintSource();  // a source the run stopped in
    switch (outcome.kind()) {
        case merge::MergeOutcome::Kind::Completed:
            if (firstTarget_)
                out_ << util::Tr("batch",
                                 "the run would complete: %1 rows into target rows %2 to %3, "
                                 "%4 cells")
                            .Arg(rows_)
                            .Arg(*firstTarget_)
                            .Arg(*lastTarget_)
                            .Arg(cells_)
                            .Str()
                     << "\n";
            else
                out_ << util::Tr("batch", "the run would complete without filling a row").Str()
                     << "\n";
            break;
        case merge::MergeOutcome::Kind::Failed:
            out_ << util::Tr("batch", "the run would fail").Str() << "\n";
            break;
        case merge::MergeOutcome::Kind::NoSheetSelected:
            break;
    }
}

}  // namespace batch
