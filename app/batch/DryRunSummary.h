#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "merge/MergeJob.h"

namespace batch {

// What a dry run found, printed as it goes: the target worksheet's last row, then for each
// source the rows read, the rows the filter left out (the first few by number), the target
// rows it would fill, the cells it would write and whether it would pass the last row, and at
// the end whether the run would complete.
class DryRunSummary : public merge::IMergeObserver {
  public:
    DryRunSummary(std::ostream& out, const merge::TMergeSettings& settings);

    void OnTargetSheet(std::int32_t lastRow) override;
    void OnSourceStarted(int index, const std::string& path) override;
    void OnRowCopied(std::int32_t sourceRow, std::int32_t targetRow, int cells) override;
    void OnRowFiltered(std::int32_t sourceRow) override;
    void OnSourceDone(int index) override;
    void OnFinished(const merge::MergeOutcome& outcome) override;

    static constexpr std::size_t kFilteredRowsShown = 5;

  private:
    struct Source {
        int index = -1;
        std::string path;
        std::int64_t rowsRead = 0;
        std::int64_t filtered = 0;
        std::vector<std::int32_t> firstFiltered;
        std::optional<std::int32_t> firstTarget, lastTarget;
        std::int64_t cells = 0;
        // Where the cursor first went past the last row: the source row and the target row.
        std::optional<std::pair<std::int32_t, std::int32_t>> passed;
    };

    void NotePassing(std::int32_t sourceRow, std::int32_t targetRow);
    void PrintSource();

    std::ostream& out_;
    const merge::TMergeSettings& settings_;
    std::optional<std::int32_t> lastRow_;
    std::optional<Source> source_;  // the source being read, printed when it is done
    std::int64_t rows_ = 0, cells_ = 0;
    std::optional<std::int32_t> firstTarget_, lastTarget_;
};

}  // namespace batch
