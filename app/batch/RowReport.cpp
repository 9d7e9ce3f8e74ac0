#include "app/batch/RowReport.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "merge/ParseSettingInt.h"
#include "util/PathText.h"
#include "util/Tr.h"

namespace batch {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kLineEnd[] = "\r\n";

}  // namespace

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

RowReport::RowReport(const merge::TMergeSettings& settings, std::vector<std::string> sources,
                     std::vector<PassedOver> passedOver)
    : settings_(settings), sources_(std::move(sources)), passedOver_(std::move(passedOver)) {}

void RowReport::OnSourceStarted(int index, const std::string&) {
    current_ = index;
    nextRow_ = merge::TryParseSettingInt(settings_.SourceFromRowText).value_or(1);
}

void RowReport::OnRowCopied(std::int32_t sourceRow, std::int32_t targetRow, int) {
    lines_.push_back({current_, sourceRow, targetRow, Fate::Copied});
    nextRow_ = std::int64_t{sourceRow} + 1;
}

void RowReport::OnRowFiltered(std::int32_t sourceRow) {
    lines_.push_back({current_, sourceRow, 0, Fate::Filtered});
    nextRow_ = std::int64_t{sourceRow} + 1;
}

void RowReport::AddUnreached(int index, std::int64_t from, Fate fate) {
    const std::optional<std::int32_t> first =
        merge::TryParseSettingInt(settings_.SourceFromRowText);
    const std::optional<std::int32_t> last = merge::TryParseSettingInt(settings_.SourceToRowText);
    if (!first || !last) {
        lines_.push_back({index, kNoRow, 0, fate});
        return;
    }
    for (std::int64_t row = std::max<std::int64_t>(from, *first); row <= *last; ++row)
        lines_.push_back({index, row, 0, fate});
}

void RowReport::OnFinished(const merge::MergeOutcome& outcome) {
    if (outcome.kind() != merge::MergeOutcome::Kind::Failed)
        return;
    const merge::MergeOutcome::Place& place = outcome.place();
    int nextSource = 0;
    if (place.source >= 0) {
        // The row the run failed on, or every row left of a workbook that failed around them.
        if (place.inRow) {
            lines_.push_back({place.source, place.row, 0, Fate::Failed});
            AddUnreached(place.source, std::int64_t{place.row} + 1, Fate::SkippedPast);
        } else {
            AddUnreached(place.source, nextRow_, Fate::Failed);
        }
        nextSource = place.source + 1;
    } else if (current_ >= 0) {
        nextSource = current_ + 1;  // the sources were done; the clean-up failed
    }
    for (int k = nextSource; k < static_cast<int>(sources_.size()); ++k)
        AddUnreached(k, kNoRow, Fate::SkippedPast);
}

std::string RowReport::Csv() const {
    const std::string sheet = std::to_string(settings_.SourceSheetIndex + 1);
    // The same words in every language, so that a filter or a script finds them.
    static constexpr const char* kFates[] = {"", "filtered", "failed", "skipped past"};
    std::string csv = kByteOrderMark;
    csv += CsvField(util::Tr("batch", "source")) + ',' + CsvField(util::Tr("batch", "sheet")) +
           ',' + CsvField(util::Tr("batch", "source row")) + ',' +
           CsvField(util::Tr("batch", "target row")) + ',' +
           CsvField(util::Tr("batch", "left out")) + kLineEnd;
    for (const PassedOver& file : passedOver_) {
        csv += CsvField(util::ReadableText(file.path)) + ",,,," +
               CsvField(util::Tr("batch", "passed over: %1").Arg(file.reason)) + kLineEnd;
    }
    std::vector<std::string> paths;
    paths.reserve(sources_.size());
    // The report is UTF-8: a name in GBK bytes is written as the user reads it.
    for (const std::string& path : sources_)
        paths.push_back(CsvField(util::ReadableText(path)));
    for (const Line& line : lines_) {
        csv += paths.at(static_cast<std::size_t>(line.source));
        csv += ',';
        csv += sheet;
        csv += ',';
        if (line.sourceRow != kNoRow)
            csv += std::to_string(line.sourceRow);
        csv += ',';
        if (line.fate == Fate::Copied)
            csv += std::to_string(line.targetRow);
        csv += ',';
        csv += kFates[static_cast<int>(line.fate)];
        csv += kLineEnd;
    }
    return csv;
}

}  // namespace batch
