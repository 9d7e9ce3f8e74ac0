#include "merge/MergeJob.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>

#include "automation/ClassRegistry.h"
#include "automation/Dispatch.h"
#include "merge/CellValueToText.h"
#include "merge/ParseSettingInt.h"
#include "util/ValueNotation.h"

namespace merge {

namespace {

using automation::Arg;
using automation::AsObject;
using automation::DispatchObject;
using automation::Variant;

// Increases a cursor, failing rather than wrapping past the largest 32-bit value.
std::int32_t Next(std::int32_t value, const char* what) {
    if (value == std::numeric_limits<std::int32_t>::max())
        throw std::overflow_error(std::string(what) + " passed the largest row or column number");
    return value + 1;
}

// One run's state. The step text names where a failure came from, for the observer.
class MergeRun {
  public:
    MergeRun(const TMergeSettings& settings, ISourceList& sources, IProgressSink& progress,
             const ShowInfoFunction& showInfo)
        : s_(settings), sources_(sources), progress_(progress), showInfo_(showInfo) {}

    // The two instances. A failure here runs no clean-up.
    void StartInstances() {
        SetStep("starting the target instance of " + std::string(kProgIdSpreadsheet));
        targetApp_ = automation::CreateObject(kProgIdSpreadsheet);
        automation::Put(*targetApp_, "Visible", Arg::ByVal(false));
        SetStep("starting the source instance of " + std::string(kProgIdSpreadsheet));
        sourceApp_ = automation::CreateObject(kProgIdSpreadsheet);
    }

    // The target opened, every source copied, then the completion message.
    void Work() {
        automation::Put(*sourceApp_, "Visible", Arg::ByVal(false));

        SetStep("opening the target workbook \"" + s_.TargetPath + "\"");
        OpenWorkbook(*targetApp_, s_.TargetPath);
        SetStep("activating worksheet " + std::to_string(s_.TargetSheetIndex + 1) +
                " of the target workbook");
        ActivateSheet(*targetApp_, s_.TargetSheetIndex + 1);

        SetStep("reading the first target row");
        targetRow_ = ParseSettingInt(s_.TargetStartRowText);

        const int count = sources_.Count();
        for (int k = 0; k < count; ++k) {
            const std::string path = sources_.Item(k);
            SetStep("opening source workbook " + std::to_string(k + 1) + " \"" + path + "\"");
            OpenWorkbook(*sourceApp_, path);
            SetStep("activating worksheet " + std::to_string(s_.SourceSheetIndex + 1) +
                    " of source workbook " + std::to_string(k + 1) + " \"" + path + "\"");
            ActivateSheet(*sourceApp_, s_.SourceSheetIndex + 1);
            CopyRows(k, path);
            SetStep("closing source workbook " + std::to_string(k + 1) + " \"" + path + "\"");
            auto books = AsObject(automation::Get(*sourceApp_, "WorkBooks"), "WorkBooks");
            automation::Call(*books, "Close");
            progress_.SetPosition(k + 1);
        }
        showInfo_(kMessageDone);
    }

    // Save, empty the list, quit both instances, in this order; a failing step ends it there.
    void CleanUp() {
        SetStep("saving the target workbook");
        auto workbook = AsObject(automation::Get(*targetApp_, "activeworkbook"), "activeworkbook");
        automation::Call(*workbook, "save");
        workbook.reset();
        sources_.Clear();
        SetStep("quitting the target instance");
        automation::Call(*targetApp_, "Quit");
        SetStep("quitting the source instance");
        automation::Call(*sourceApp_, "Quit");
        targetApp_.reset();
        sourceApp_.reset();
    }

    // Where the run stands, for the failure's reason. Cell steps are kept as numbers and put
    // into words only when asked: the run passes them for every cell.
    std::string step() const {
        switch (cellStep_.kind) {
            case CellStep::None:
                return step_;
            case CellStep::ReadTarget:
                return "reading target cell " + cellStep_.Where();
            case CellStep::ReadSource:
                return "reading source cell " + cellStep_.Where() + where_;
            case CellStep::WriteTarget:
                return "writing target cell " + cellStep_.Where();
        }
        return step_;
    }

  private:
    static void OpenWorkbook(DispatchObject& app, const std::string& path) {
        auto books = AsObject(automation::Get(app, "WorkBooks"), "WorkBooks");
        automation::Call(*books, "Open", {Arg::ByVal(Variant::FromUtf8(path))});
    }

    static void ActivateSheet(DispatchObject& app, std::int32_t number) {
        auto sheet =
            AsObject(automation::Get(app, "WorkSheets", {Arg::ByVal(number)}), "WorkSheets");
        automation::Call(*sheet, "Activate");
    }

    std::string CellText(DispatchObject& app, Arg row, Arg column) const {
        auto cell =
            AsObject(automation::Get(app, "Cells", {std::move(row), std::move(column)}), "Cells");
        return CellValueToText(automation::Get(*cell, "Value"), notation_);
    }

    void CopyRows(int k, const std::string& path) {
        where_ = " of source workbook " + std::to_string(k + 1) + " \"" + path + "\"";
        SetStep("reading the source rows");
        const std::int32_t first = ParseSettingInt(s_.SourceFromRowText);
        const std::int32_t last = ParseSettingInt(s_.SourceToRowText);
        // The job's own variables, passed by reference where the protocol says so.
        Variant rowRef, columnRef, textRef;
        for (std::int64_t i = first; i <= last; ++i) {
            const std::int32_t row = static_cast<std::int32_t>(i);
            if (s_.SkipOccupiedRows) {
                SetStep("skipping occupied target rows");
                const std::int32_t skipColumn = ParseSettingInt(s_.SkipColumnText);
                for (;;) {
                    SetCellStep(CellStep::ReadTarget, targetRow_, skipColumn);
                    rowRef = Variant(targetRow_);
                    columnRef = Variant(skipColumn);
                    if (!HoldsText(
                            CellText(*targetApp_, Arg::ByRef(rowRef), Arg::ByRef(columnRef))))
                        break;
                    targetRow_ = Next(targetRow_, "the target row");
                }
            }
            if (s_.FilterNonEmptyRows) {
                SetStep("reading the filter column");
                const std::int32_t filterColumn = ParseSettingInt(s_.FilterColumnText);
                SetCellStep(CellStep::ReadSource, row, filterColumn);
                columnRef = Variant(filterColumn);
                if (!HoldsText(CellText(*sourceApp_, Arg::ByVal(row), Arg::ByRef(columnRef))))
                    continue;
            }
            SetStep("reading the copied columns");
            std::int32_t c = ParseSettingInt(s_.SourceFromColumnText);
            const std::int32_t firstColumn = ParseSettingInt(s_.TargetFromColumnText);
            const std::int32_t lastColumn = ParseSettingInt(s_.TargetToColumnText);
            for (std::int64_t j = firstColumn; j <= lastColumn; ++j) {
                SetCellStep(CellStep::ReadSource, row, c);
                columnRef = Variant(c);
                std::string text = CellText(*sourceApp_, Arg::ByVal(row), Arg::ByRef(columnRef));
                SetCellStep(CellStep::WriteTarget, targetRow_, static_cast<std::int32_t>(j));
                rowRef = Variant(targetRow_);
                auto cell = AsObject(
                    automation::Get(*targetApp_, "Cells",
                                    {Arg::ByRef(rowRef), Arg::ByVal(static_cast<std::int32_t>(j))}),
                    "Cells");
                textRef = Variant::FromUtf8(text);
                automation::Put(*cell, "Value", Arg::ByRef(textRef));
                if (j < lastColumn)
                    c = Next(c, "the source column");
            }
            targetRow_ = Next(targetRow_, "the target row");
        }
    }

    const TMergeSettings& s_;
    ISourceList& sources_;
    IProgressSink& progress_;
    const ShowInfoFunction& showInfo_;
    std::shared_ptr<DispatchObject> targetApp_;
    std::shared_ptr<DispatchObject> sourceApp_;
    std::int32_t targetRow_ = 0;
    struct CellStep {
        enum Kind { None, ReadTarget, ReadSource, WriteTarget } kind = None;
        std::int32_t row = 0, column = 0;
        std::string Where() const {
            return "(" + std::to_string(row) + ", " + std::to_string(column) + ")";
        }
    };
    // Names the step a failure would come from. Assigning keeps the buffer: the per-row steps
    // are set for every source row.
    void SetStep(std::string_view text) {
        cellStep_.kind = CellStep::None;
        step_.assign(text);
    }
    void SetCellStep(CellStep::Kind kind, std::int32_t row, std::int32_t column) {
        cellStep_ = {kind, row, column};
    }

    std::string step_;
    CellStep cellStep_;
    std::string where_;  // which source workbook, for cell steps
    // The user's locale's notation, compiled once per run.
    const util::ValueNotation notation_ = util::ValueNotation::ForDefaultLocale();
};

std::string Describe(const std::string& step, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return step + ": " + e.what();
    } catch (...) {
        return step + ": unknown failure";
    }
}

// The run with its messages; the outcome goes to the observer once the instances are released.
MergeOutcome RunAndShow(const TMergeSettings& settings, ISourceList& sources,
                        IProgressSink& progress, const ShowInfoFunction& showInfo) {
    if (settings.TargetSheetIndex == -1 || settings.SourceSheetIndex == -1) {
        showInfo(kMessageSelectSheets);
        return MergeOutcome::NoSheetSelected();
    }
    progress.SetMaximum(sources.Count());
    progress.SetPosition(0);

    MergeRun run(settings, sources, progress, showInfo);
    std::string reason;
    try {
        run.StartInstances();
        std::exception_ptr workFailure;
        std::string workStep;
        try {
            run.Work();
        } catch (...) {
            workFailure = std::current_exception();
            workStep = run.step();
        }
        if (workFailure)
            reason = Describe(workStep, workFailure);
        try {
            run.CleanUp();
        } catch (...) {
            const std::string cleanUp = Describe(run.step(), std::current_exception());
            reason = reason.empty() ? cleanUp : reason + "; then " + cleanUp;
        }
    } catch (...) {
        reason = Describe(run.step(), std::current_exception());
    }
    // Any reference still held is released when the run goes, without Quit.
    if (reason.empty())
        return MergeOutcome::Completed();
    showInfo(kMessageFailed);
    return MergeOutcome::Failed(std::move(reason));
}

}  // namespace

void RunMergeJob(const TMergeSettings& settings, ISourceList& sources, IProgressSink& progress,
                 const ShowInfoFunction& showInfo, IMergeObserver* observer) {
    const MergeOutcome outcome = RunAndShow(settings, sources, progress, showInfo);
    if (observer != nullptr)
        observer->OnFinished(outcome);
}

}  // namespace merge
