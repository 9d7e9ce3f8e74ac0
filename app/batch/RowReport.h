#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "merge/MergeJob.h"

namespace batch {

// A file the search found but left out of the sources, and why.
struct PassedOver {
    std::string path;
    std::string reason;
};

// Follows a run and tells, for every source row the settings name, where it went: the target
// row it filled, or why it was left out (filtered; failed, when the run failed on it or on its
// workbook; skipped past, when the run stopped before it). Rows are kept as small records and
// put into words once the run is over. A file the search passed over has one line saying why.
class RowReport : public merge::IMergeObserver {
  public:
    // passedOver: the files the search left out, each reported on a line of its own first.
    RowReport(const merge::TMergeSettings& settings, std::vector<std::string> sources,
              std::vector<PassedOver> passedOver = {});

    void OnSourceStarted(int index, const std::string& path) override;
    void OnRowCopied(std::int32_t sourceRow, std::int32_t targetRow, int cells) override;
    void OnRowFiltered(std::int32_t sourceRow) override;
    void OnFinished(const merge::MergeOutcome& outcome) override;

    // The report as CSV: UTF-8 with a byte order mark (so that a spreadsheet program reads
    // Chinese paths right), a header line, then one line per source row, lines ended by CR LF.
    std::string Csv() const;

  private:
    static constexpr std::int64_t kNoRow = INT64_MIN;
    enum class Fate : std::uint8_t { Copied, Filtered, Failed, SkippedPast };
    struct Line {
        int source;
        std::int64_t sourceRow;  // kNoRow: the rows could not be told (their settings don't parse)
        std::int32_t targetRow;
        Fate fate;
    };

    // The rows of source `index` from `from` on that the run did not reach, as `fate`.
    void AddUnreached(int index, std::int64_t from, Fate fate);

    const merge::TMergeSettings& settings_;
    std::vector<std::string> sources_;
    std::vector<PassedOver> passedOver_;
    std::vector<Line> lines_;
    int current_ = -1;
    std::int64_t nextRow_ = 0;  // the first row of the current source the run has not passed
};

// Quotes a CSV field when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);

}  // namespace batch
