#pragma once

#include <functional>
#include <string>
#include <utility>

#include "merge/MergeSettings.h"

namespace merge {

// The ordered list of source workbooks: the job reads it from the top down and empties it
// in its clean-up.
class ISourceList {
  public:
    virtual ~ISourceList() = default;
    virtual int Count() const = 0;
    virtual std::string Item(int index) const = 0;
    virtual void Clear() = 0;
};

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

    static MergeOutcome Completed() { return MergeOutcome(Kind::Completed, {}); }
    static MergeOutcome NoSheetSelected() { return MergeOutcome(Kind::NoSheetSelected, {}); }
    static MergeOutcome Failed(std::string reason) {
        return MergeOutcome(Kind::Failed, std::move(reason));
    }

    Kind kind() const { return kind_; }
    bool completed() const { return kind_ == Kind::Completed; }
    // Where a failed run stopped and the failure's own text (which step, which file, what was
    // refused); empty for the other kinds. The window never shows it; the batch command prints it.
    const std::string& reason() const { return reason_; }

  private:
    MergeOutcome(Kind kind, std::string reason) : kind_(kind), reason_(std::move(reason)) {}

    Kind kind_;
    std::string reason_;
};

// Follows one run. Every event has an empty default, so an observer overrides only what it
// needs and new events can be added without touching the observers there are.
class IMergeObserver {
  public:
    virtual ~IMergeObserver() = default;
    // Called once per run, as its very last step: after its last message, with both instances
    // released.
    virtual void OnFinished(const MergeOutcome& /*outcome*/) {}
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
                 const ShowInfoFunction& showInfo, IMergeObserver* observer = nullptr);

}  // namespace merge
