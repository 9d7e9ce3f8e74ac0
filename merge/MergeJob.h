#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "merge/MergeSettings.h"
#include "merge/SourceList.h"

namespace merge {

// Where the job reports progress: one step per source workbook.
class IProgressSink {
  public:
    virtual ~IProgressSink() = default;
    virtual void SetMaximum(int maximum) = 0;
    virtual void SetPosition(int position) = 0;
};

// Shows a message to the user and returns once it is dismissed.
using ShowInfoFunction = std::function<void(const std::string& message)>;

// How a run ended, handed over as a value so that callers decide by its kind and never by the
// texts the user was shown.
class MergeOutcome {
  public:
    enum class Kind {
        Completed,        // every source workbook was copied, the target saved, both instances quit
        NoSheetSelected,  // a worksheet selector had no selection; nothing was started
        Failed,           // something failed from the first instance on; see reason()
    };

    // Where in the sources a failed run stopped: the source (0-based) and its row, when the
    // failure came while a source was worked on and within one of its rows.
    struct Place {
        int source = -1;             // -1: not within a source (the target, the clean-up ...)
        bool inRow = false;          // false: not within a row (opening, activating, closing ...)
        std::int32_t row = 0;        // the source row, when inRow
        std::int32_t targetRow = 0;  // where the target row cursor stood, when inRow
    };

    static MergeOutcome Completed() { return MergeOutcome(Kind::Completed, {}, Place()); }
    static MergeOutcome NoSheetSelected() {
        return MergeOutcome(Kind::NoSheetSelected, {}, Place());
    }
    static MergeOutcome Failed(std::string reason) {
        return MergeOutcome(Kind::Failed, std::move(reason), Place());
    }
    static MergeOutcome Failed(std::string reason, Place place) {
        return MergeOutcome(Kind::Failed, std::move(reason), place);
    }

    Kind kind() const { return kind_; }
    bool completed() const { return kind_ == Kind::Completed; }
    // Where a failed run stopped and the failure's own text (which step, which file, which cell,
    // what was refused), in the user's language; empty for the other kinds.
    const std::string& reason() const { return reason_; }
    const Place& place() const { return place_; }

  private:
    MergeOutcome(Kind kind, std::string reason, Place place)
        : kind_(kind), reason_(std::move(reason)), place_(place) {}

    Kind kind_;
    std::string reason_;
    Place place_;
};

// Follows one run. Every event has an empty default, so an observer overrides only what it
// needs and new events can be added without touching the observers there are. Rows are told
// as the run passes them, so an observer sees exactly what the run did up to a failure.
class IMergeObserver {
  public:
    virtual ~IMergeObserver() = default;
    // The target worksheet is active; its last row as the application gives it. Only a dry
    // run asks for it, so a run that writes makes exactly the calls it always made.
    virtual void OnTargetSheet(std::int32_t /*lastRow*/) {}
    // Source `index` (0-based, in list order) is about to be opened.
    virtual void OnSourceStarted(int /*index*/, const std::string& /*path*/) {}
    // A source row went to targetRow; `cells` cells were written (or, in a dry run, would be).
    virtual void OnRowCopied(std::int32_t /*sourceRow*/, std::int32_t /*targetRow*/,
                             int /*cells*/) {}
    // A source row was left out: its filter cell holds no text.
    virtual void OnRowFiltered(std::int32_t /*sourceRow*/) {}
    // The source was closed and the progress advanced.
    virtual void OnSourceDone(int /*index*/) {}
    // A run failed: called once, right before the failure message is shown, so the one who
    // shows it can give the reason with it.
    virtual void OnFailure(const MergeOutcome& /*outcome*/) {}
    // Called once per run, as its very last step: after its last message, with both instances
    // released.
    virtual void OnFinished(const MergeOutcome& /*outcome*/) {}
};

// What a run does to the target.
enum class MergeMode {
    Write,   // copies the cells, saves the target and empties the source list
    DryRun,  // the same calls, except that each put of a cell's value is a CheckValue and the
             // save a CheckSave, which refuse as they would but change nothing; the list is
             // kept: the target file stays as it was, and the observer is told exactly the
             // rows a run that writes would fill, and where and why it would fail
};

inline constexpr char kProgIdSpreadsheet[] = "Excel.Application";
inline constexpr char kMessageSelectSheets[] = "请选择合并或提取文件的工作表";
inline constexpr char kMessageDone[] = "任务完成";
inline constexpr char kMessageFailed[] = "合并出错,请检查设置或是否安装有excel软件";

// Runs one merge against two instances of "Excel.Application": copies the chosen rows of every
// source workbook, cell by cell as text, below a row cursor that carries over from workbook to
// workbook, then saves the target, empties the list and quits both instances. Every outcome
// reaches the user through showInfo, and the observer (when given) as a value; nothing is thrown.
void RunMergeJob(const TMergeSettings& settings, ISourceList& sources, IProgressSink& progress,
                 const ShowInfoFunction& showInfo, IMergeObserver* observer = nullptr,
                 MergeMode mode = MergeMode::Write);

}  // namespace merge
