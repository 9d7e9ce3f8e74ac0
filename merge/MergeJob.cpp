#include "merge/MergeJob.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>

#include "automation/ClassRegistry.h"
#include "automation/Dispatch.h"
#include "merge/CellValueToText.h"
#include "merge/ParseSettingInt.h"
#include "util/PathText.h"
#include "util/Tr.h"
#include "util/Utf.h"
#include "util/ValueNotation.h"

namespace merge {

namespace {

using automation::Arg;
using automation::AsObject;
using automation::BoundMember;
using automation::DispatchObject;
using automation::Variant;

// Stands in for a missing observer, so the run tells every event without asking first.
IMergeObserver& NoObserver() {
    static IMergeObserver none;
    return none;
}

// The step a failure would come from. The run passes a step for every cell, so a step is kept
// as its kind and numbers, and put into words only when a failure asks for it.
struct Step {
    enum Kind {
        StartTarget,
        StartSource,
        OpenTarget,
        ActivateTarget,
        AskLastRow,
        ParseFirstTargetRow,
        OpenSource,
        ActivateSource,
        ParseSourceRows,
        ParseSkipColumn,
        ReadSkipCell,
        ParseFilterColumn,
        ReadFilterCell,
        ParseCopyColumns,
        ReadSourceCell,
        WriteTargetCell,
        CloseSource,
        Save,
        QuitTarget,
        QuitSource,
    } kind = StartTarget;
    std::int32_t row = 0, column = 0;
};

// One run's state.
class MergeRun {
  public:
    MergeRun(const TMergeSettings& settings, ISourceList& sources, IProgressSink& progress,
             const ShowInfoFunction& showInfo, IMergeObserver& observer, MergeMode mode)
        : s_(settings),
          sources_(sources),
          progress_(progress),
          showInfo_(showInfo),
          observer_(observer),
          dryRun_(mode == MergeMode::DryRun) {}

    // The two instances. A failure here runs no clean-up.
    void StartInstances() {
        SetStep(Step::StartTarget);
        targetApp_ = automation::CreateObject(kProgIdSpreadsheet);
        automation::Put(*targetApp_, "Visible", Arg::ByVal(false));
        SetStep(Step::StartSource);
        sourceApp_ = automation::CreateObject(kProgIdSpreadsheet);
    }

    // The target opened, every source copied, then the completion message.
    void Work() {
        automation::Put(*sourceApp_, "Visible", Arg::ByVal(false));

        SetStep(Step::OpenTarget);
        OpenWorkbook(*targetApp_, s_.TargetPath);
        targetOpened_ = true;
        SetStep(Step::ActivateTarget);
        auto targetSheet = ActivateSheet(*targetApp_, s_.TargetSheetIndex + 1);
        if (dryRun_) {
            SetStep(Step::AskLastRow);
            auto rows = AsObject(automation::Get(*targetSheet, "Rows"), "Rows");
            observer_.OnTargetSheet(
                automation::ArgToInt32(Arg::ByVal(automation::Get(*rows, "Count")), "Rows.Count"));
        }
        targetSheet.reset();

        SetStep(Step::ParseFirstTargetRow);
        targetRow_ = ParseSettingInt(s_.TargetStartRowText);

        const int count = sources_.Count();
        for (int k = 0; k < count; ++k) {
            source_ = k;
            path_ = sources_.Item(k);
            observer_.OnSourceStarted(k, path_);
            SetStep(Step::OpenSource);
            OpenWorkbook(*sourceApp_, path_);
            SetStep(Step::ActivateSource);
            ActivateSheet(*sourceApp_, s_.SourceSheetIndex + 1);
            CopyRows();
            SetStep(Step::CloseSource);
            auto books = AsObject(automation::Get(*sourceApp_, "WorkBooks"), "WorkBooks");
            automation::Call(*books, "Close");
            progress_.SetPosition(k + 1);
            observer_.OnSourceDone(k);
        }
        source_ = -1;
        showInfo_(kMessageDone);
    }

    // Save, empty the list, quit both instances, in this order; a failing step ends it there.
    // A dry run has the workbook check the save instead, so it fails where and why the save
    // would, and leaves the file and the list as they are.
    void CleanUp() {
        source_ = -1;
        inRow_ = false;
        SetStep(Step::Save);
        auto workbook = AsObject(automation::Get(*targetApp_, "activeworkbook"), "activeworkbook");
        automation::Call(*workbook, dryRun_ ? "CheckSave" : "save");
        workbook.reset();
        if (!dryRun_)
            sources_.Clear();
        SetStep(Step::QuitTarget);
        automation::Call(*targetApp_, "Quit");
        SetStep(Step::QuitSource);
        automation::Call(*sourceApp_, "Quit");
        targetApp_.reset();
        sourceApp_.reset();
    }

    // Where the run stands, in words, for the failure's reason.
    std::string StepText() const {
        const std::string sourceNumber = std::to_string(source_ + 1);
        switch (step_.kind) {
            case Step::StartTarget:
                return util::Tr("merge", "starting the target instance of %1")
                    .Arg(kProgIdSpreadsheet);
            case Step::StartSource:
                return util::Tr("merge", "starting the source instance of %1")
                    .Arg(kProgIdSpreadsheet);
            case Step::OpenTarget:
                return util::Tr("merge", "opening the target workbook \"%1\"").Arg(s_.TargetPath);
            case Step::ActivateTarget:
                return util::Tr("merge", "activating worksheet %1 of the target workbook")
                    .Arg(s_.TargetSheetIndex + 1);
            case Step::AskLastRow:
                return util::Tr("merge", "asking the target worksheet for its last row");
            case Step::ParseFirstTargetRow:
                return util::Tr("merge", "reading the first target row");
            case Step::OpenSource:
                return util::Tr("merge", "opening source workbook %1 \"%2\"")
                    .Arg(sourceNumber)
                    .Arg(path_);
            case Step::ActivateSource:
                return util::Tr("merge", "activating worksheet %1 of source workbook %2 \"%3\"")
                    .Arg(s_.SourceSheetIndex + 1)
                    .Arg(sourceNumber)
                    .Arg(path_);
            case Step::ParseSourceRows:
                return util::Tr("merge", "reading the source rows for source workbook %1 \"%2\"")
                    .Arg(sourceNumber)
                    .Arg(path_);
            case Step::ParseSkipColumn:
                return util::Tr("merge", "reading the column that finds occupied target rows");
            case Step::ReadSkipCell:
                return util::Tr("merge", "reading target cell (%1, %2) to skip occupied rows")
                    .Arg(step_.row)
                    .Arg(step_.column);
            case Step::ParseFilterColumn:
                return util::Tr("merge", "reading the filter column");
            case Step::ReadFilterCell:
                return util::Tr("merge",
                                "reading filter cell (%1, %2) of source workbook %3 \"%4\"")
                    .Arg(step_.row)
                    .Arg(step_.column)
                    .Arg(sourceNumber)
                    .Arg(path_);
            case Step::ParseCopyColumns:
                return util::Tr("merge", "reading the copied columns");
            case Step::ReadSourceCell:
                return util::Tr("merge",
                                "reading source cell (%1, %2) of source workbook %3 \"%4\"")
                    .Arg(step_.row)
                    .Arg(step_.column)
                    .Arg(sourceNumber)
                    .Arg(path_);
            case Step::WriteTargetCell:
                return util::Tr("merge", "writing target cell (%1, %2)")
                    .Arg(step_.row)
                    .Arg(step_.column);
            case Step::CloseSource:
                return util::Tr("merge", "closing source workbook %1 \"%2\"")
                    .Arg(sourceNumber)
                    .Arg(path_);
            case Step::Save:
                return util::Tr("merge", "saving the target workbook");
            case Step::QuitTarget:
                return util::Tr("merge", "quitting the target instance");
            case Step::QuitSource:
                return util::Tr("merge", "quitting the source instance");
        }
        return {};
    }

    // False until the target workbook opened: a clean-up failure before then only follows
    // from the first failure (there is nothing to save).
    bool targetOpened() const { return targetOpened_; }

    MergeOutcome::Place Place() const {
        if (source_ < 0 || !inRow_)
            return {source_, false, 0, 0};
        return {source_, true, sourceRow_, targetRow_};
    }

  private:
    // The path's bytes travel unchanged, also those of a name that is not UTF-8.
    static void OpenWorkbook(DispatchObject& app, const std::string& path) {
        auto books = AsObject(automation::Get(app, "WorkBooks"), "WorkBooks");
        automation::Call(*books, "Open", {Arg::ByVal(Variant(util::PathToWide(path)))});
    }

    static std::shared_ptr<DispatchObject> ActivateSheet(DispatchObject& app, std::int32_t number) {
        auto sheet =
            AsObject(automation::Get(app, "WorkSheets", {Arg::ByVal(number)}), "WorkSheets");
        automation::Call(*sheet, "Activate");
        return sheet;
    }

    // The value of the cell at (row, column) of the instance's active sheet.
    Variant CellValue(DispatchObject& app, Arg row, Arg column) {
        const Arg at[] = {std::move(row), std::move(column)};
        auto cell = AsObject(automation::Get(app, cells_, at), "Cells");
        return automation::Get(*cell, value_);
    }

    std::string CellText(DispatchObject& app, Arg row, Arg column) {
        return CellValueToText(CellValue(app, std::move(row), std::move(column)), notation_);
    }

    // A source cell's value as the wide text the target's put takes: the job's UTF-8 text of
    // it, made wide again. A text whose surrogates all pair comes out of that unchanged, so it
    // is taken as it is.
    void CopiedText(Arg row, Arg column, Variant& out) {
        Variant value = CellValue(*sourceApp_, std::move(row), std::move(column));
        if (value.type() == automation::VarType::String && util::IsWellFormedUtf16(value.text()))
            out = std::move(value);
        else
            out = Variant::FromUtf8(CellValueToText(value, notation_));
    }

    // Increases the target row, failing rather than wrapping past the largest 32-bit value.
    void NextTargetRow() {
        if (targetRow_ == std::numeric_limits<std::int32_t>::max())
            throw std::overflow_error(
                util::Tr("merge", "the target row passed the largest row number %1")
                    .Arg(targetRow_));
        ++targetRow_;
    }

    void CopyRows() {
        inRow_ = false;
        SetStep(Step::ParseSourceRows);
        const std::int32_t first = ParseSettingInt(s_.SourceFromRowText);
        const std::int32_t last = ParseSettingInt(s_.SourceToRowText);
        // The job's own variables, passed by reference where the protocol says so.
        Variant rowRef, columnRef, textRef;
        for (std::int64_t i = first; i <= last; ++i) {
            const std::int32_t row = static_cast<std::int32_t>(i);
            sourceRow_ = row;
            inRow_ = true;
            if (s_.SkipOccupiedRows) {
                SetStep(Step::ParseSkipColumn);
                const std::int32_t skipColumn = ParseSettingInt(s_.SkipColumnText);
                for (;;) {
                    SetStep(Step::ReadSkipCell, targetRow_, skipColumn);
                    rowRef = Variant(targetRow_);
                    columnRef = Variant(skipColumn);
                    if (!HoldsText(
                            CellText(*targetApp_, Arg::ByRef(rowRef), Arg::ByRef(columnRef))))
                        break;
                    NextTargetRow();
                }
            }
            if (s_.FilterNonEmptyRows) {
                SetStep(Step::ParseFilterColumn);
                const std::int32_t filterColumn = ParseSettingInt(s_.FilterColumnText);
                SetStep(Step::ReadFilterCell, row, filterColumn);
                columnRef = Variant(filterColumn);
                if (!HoldsText(CellText(*sourceApp_, Arg::ByVal(row), Arg::ByRef(columnRef)))) {
                    observer_.OnRowFiltered(row);
                    continue;
                }
            }
            SetStep(Step::ParseCopyColumns);
            std::int32_t c = ParseSettingInt(s_.SourceFromColumnText);
            const std::int32_t firstColumn = ParseSettingInt(s_.TargetFromColumnText);
            const std::int32_t lastColumn = ParseSettingInt(s_.TargetToColumnText);
            int cells = 0;
            for (std::int64_t j = firstColumn; j <= lastColumn; ++j) {
                SetStep(Step::ReadSourceCell, row, c);
                columnRef = Variant(c);
                CopiedText(Arg::ByVal(row), Arg::ByRef(columnRef), textRef);
                SetStep(Step::WriteTargetCell, targetRow_, static_cast<std::int32_t>(j));
                rowRef = Variant(targetRow_);
                const Arg at[] = {Arg::ByRef(rowRef), Arg::ByVal(static_cast<std::int32_t>(j))};
                auto cell = AsObject(automation::Get(*targetApp_, cells_, at), "Cells");
                if (dryRun_) {
                    const Arg text = Arg::ByRef(textRef);
                    automation::Call(*cell, checkValue_, std::span<const Arg>(&text, 1));
                } else {
                    automation::Put(*cell, value_, Arg::ByRef(textRef));
                }
                ++cells;
                if (j < lastColumn) {
                    if (c == std::numeric_limits<std::int32_t>::max())
                        throw std::overflow_error(
                            util::Tr("merge",
                                     "the source column passed the largest column number %1")
                                .Arg(c));
                    ++c;
                }
            }
            observer_.OnRowCopied(row, targetRow_, cells);
            NextTargetRow();
        }
        inRow_ = false;
    }

    void SetStep(Step::Kind kind, std::int32_t row = 0, std::int32_t column = 0) {
        step_ = {kind, row, column};
    }

    const TMergeSettings& s_;
    ISourceList& sources_;
    IProgressSink& progress_;
    const ShowInfoFunction& showInfo_;
    IMergeObserver& observer_;
    const bool dryRun_;
    std::shared_ptr<DispatchObject> targetApp_;
    std::shared_ptr<DispatchObject> sourceApp_;
    std::int32_t targetRow_ = 0;
    Step step_;
    int source_ = -1;             // the source being worked on, -1 for none
    std::string path_;            // its path
    std::int32_t sourceRow_ = 0;  // its row being worked on, while inRow_
    bool inRow_ = false;
    bool targetOpened_ = false;
    // The members called at every cell, looked up once per run and object class.
    BoundMember cells_{"Cells"}, value_{"Value"}, checkValue_{"CheckValue"};
    // The user's locale's notation, compiled once per run.
    const util::ValueNotation notation_ = util::ValueNotation::ForDefaultLocale();
};

// What failed, in the user's language.
std::string What(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return util::Tr("merge", "unknown failure");
    }
}

// "<step>: <what failed>", in the user's language.
std::string Describe(const std::string& step, const std::string& what) {
    return util::Tr("merge", "%1: %2").Arg(step).Arg(what);
}

// The run with its messages; the outcome goes to the observer once the instances are released.
MergeOutcome RunAndShow(const TMergeSettings& settings, ISourceList& sources,
                        IProgressSink& progress, const ShowInfoFunction& showInfo,
                        IMergeObserver& observer, MergeMode mode) {
    if (settings.TargetSheetIndex == -1 || settings.SourceSheetIndex == -1) {
        showInfo(kMessageSelectSheets);
        return MergeOutcome::NoSheetSelected();
    }
    progress.SetMaximum(sources.Count());
    progress.SetPosition(0);

    MergeRun run(settings, sources, progress, showInfo, observer, mode);
    std::string reason;
    MergeOutcome::Place place;
    try {
        run.StartInstances();
        std::string workFailure;
        try {
            run.Work();
        } catch (...) {
            workFailure = What(std::current_exception());
            reason = Describe(run.StepText(), workFailure);
            place = run.Place();
        }
        try {
            run.CleanUp();
        } catch (...) {
            // The cause leads; a clean-up failure follows it only when it tells something new:
            // a save that failed after rows were merged does, a save with no target open or one
            // refused for the very reason the run stopped does not.
            const std::string what = What(std::current_exception());
            if (reason.empty())
                reason = Describe(run.StepText(), what);
            else if (run.targetOpened() && what.find(workFailure) == std::string::npos)
                reason = util::Tr("merge", "%1; then %2")
                             .Arg(reason)
                             .Arg(Describe(run.StepText(), what));
        }
    } catch (...) {
        reason = Describe(run.StepText(), What(std::current_exception()));
    }
    // Any reference still held is released when the run goes, without Quit.
    if (reason.empty())
        return MergeOutcome::Completed();
    MergeOutcome failed = MergeOutcome::Failed(std::move(reason), place);
    observer.OnFailure(failed);
    showInfo(kMessageFailed);
    return failed;
}

}  // namespace

void RunMergeJob(const TMergeSettings& settings, ISourceList& sources, IProgressSink& progress,
                 const ShowInfoFunction& showInfo, IMergeObserver* observer, MergeMode mode) {
    IMergeObserver& told = observer != nullptr ? *observer : NoObserver();
    const MergeOutcome outcome = RunAndShow(settings, sources, progress, showInfo, told, mode);
    told.OnFinished(outcome);
}

}  // namespace merge
