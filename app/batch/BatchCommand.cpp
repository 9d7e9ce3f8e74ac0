#include "app/batch/BatchCommand.h"

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>

#include "app/batch/DryRunSummary.h"
#include "app/batch/RowReport.h"
#include "automation/ClassRegistry.h"
#include "merge/MergeJob.h"
#include "spreadsheet/application/SpreadsheetApplication.h"
#include "spreadsheet/application/WorkbookFormats.h"
#include "util/Env.h"
#include "util/OfficeLock.h"
#include "util/SafeSave.h"
#include "util/Tr.h"
#include "util/search/FindFiles.h"

namespace batch {

namespace {

class ListOfPaths : public merge::ISourceList {
  public:
    std::vector<std::string> paths;
    int Count() const override { return static_cast<int>(paths.size()); }
    std::string Item(int index) const override { return paths.at(static_cast<std::size_t>(index)); }
    void Clear() override { paths.clear(); }
};

// Tells every event of the run to each observer in turn.
class Observers : public merge::IMergeObserver {
  public:
    void Add(merge::IMergeObserver& observer) { observers_.push_back(&observer); }

    void OnTargetSheet(std::int32_t lastRow) override {
        for (auto* o : observers_)
            o->OnTargetSheet(lastRow);
    }
    void OnSourceStarted(int index, const std::string& path) override {
        for (auto* o : observers_)
            o->OnSourceStarted(index, path);
    }
    void OnRowCopied(std::int32_t sourceRow, std::int32_t targetRow, int cells) override {
        for (auto* o : observers_)
            o->OnRowCopied(sourceRow, targetRow, cells);
    }
    void OnRowFiltered(std::int32_t sourceRow) override {
        for (auto* o : observers_)
            o->OnRowFiltered(sourceRow);
    }
    void OnSourceDone(int index) override {
        for (auto* o : observers_)
            o->OnSourceDone(index);
    }
    void OnFailure(const merge::MergeOutcome& outcome) override {
        for (auto* o : observers_)
            o->OnFailure(outcome);
    }
    void OnFinished(const merge::MergeOutcome& outcome) override {
        for (auto* o : observers_)
            o->OnFinished(outcome);
    }

  private:
    std::vector<merge::IMergeObserver*> observers_;
};

// Keeps the run's outcome and prints a failure's reason.
class OutcomeKeeper : public merge::IMergeObserver {
  public:
    explicit OutcomeKeeper(std::ostream& err) : err_(err) {}
    void OnFinished(const merge::MergeOutcome& outcome) override {
        outcome_ = outcome;
        if (!outcome.reason().empty())
            err_ << util::Tr("batch", "reason: %1").Arg(outcome.reason()).Str() << "\n";
    }
    const std::optional<merge::MergeOutcome>& outcome() const { return outcome_; }
    int ExitCode() const {
        if (!outcome_)
            return kExitFailed;
        switch (outcome_->kind()) {
            case merge::MergeOutcome::Kind::Completed:
                return kExitCompleted;
            case merge::MergeOutcome::Kind::NoSheetSelected:
            case merge::MergeOutcome::Kind::Failed:
                return kExitFailed;
        }
        return kExitFailed;
    }

  private:
    std::ostream& err_;
    std::optional<merge::MergeOutcome> outcome_;
};

struct UsageError {
    std::string message;
};

// A worksheet number 1 to 10 becomes the selector index 0 to 9.
std::int32_t SheetIndexFromNumber(const std::string& option, const std::string& value) {
    static const char* kNumbers[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    for (int i = 0; i < 10; ++i)
        if (value == kNumbers[i])
            return i;
    throw UsageError{util::Tr("batch", "%1 takes a worksheet number from 1 to 10, not \"%2\"")
                         .Arg(option)
                         .Arg(value)};
}

void ReadSourcesFile(const std::string& file, std::vector<std::string>& paths) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw UsageError{util::Tr("batch", "cannot read the list of sources \"%1\"").Arg(file)};
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            paths.push_back(line);
    }
}

// What the search found: the workbooks, and the office suites' lock files it passed over.
struct SearchResults {
    std::vector<std::string>& paths;
    std::vector<PassedOver>& passedOver;
};

// The search reports through a plain function: this is where what it finds goes.
thread_local SearchResults* searchResults = nullptr;

// The passwords of --password-file, one a line (a line's end and a final carriage return are no
// part of it). They stay in this run's memory only.
std::vector<std::string> ReadPasswordFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw UsageError{util::Tr("batch", "cannot read the password file \"%1\"").Arg(file)};
    std::vector<std::string> passwords;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            passwords.push_back(line);
    }
    return passwords;
}

void AddFoundPath(const std::string& path, int kind, bool&) {
    if (kind != 0 || searchResults == nullptr)
        return;
    // The lock file an office suite leaves beside a workbook it has open is no source.
    if (const auto lock = util::ReadOfficeLockFile(util::Env::Default(), path)) {
        searchResults->passedOver.push_back({path, util::DescribeOfficeLockFile(*lock)});
        return;
    }
    searchResults->paths.push_back(path);
}

// Every workbook below folder whose name holds keyword, as the window's search finds them:
// the same formats, the file system's order, the names' bytes as listed.
void SearchFolder(const std::string& folder, const std::string& keyword, SearchResults& results) {
    if (!util::Env::Default().Stat(folder).isDirectory)
        throw UsageError{util::Tr("batch", "cannot search \"%1\": not a folder").Arg(folder)};
    static const std::string pattern = spreadsheet::WorkbookSearchPattern();
    searchResults = &results;
    try {
        util::FindFiles(util::Env::Default(), keyword, folder, pattern, AddFoundPath, "");
    } catch (...) {
        searchResults = nullptr;
        throw;
    }
    searchResults = nullptr;
}

// The report is the user's own file: it replaces what was there whole or not at all.
bool WriteReport(const std::string& path, const RowReport& report, std::ostream& err) {
    try {
        util::WriteFileAtomically(util::Env::Default(), path, report.Csv());
        return true;
    } catch (const std::exception& e) {
        err << util::Tr("batch", "cannot write the report \"%1\": %2").Arg(path).Arg(e.what()).Str()
            << "\n";
        return false;
    }
}

}  // namespace

std::string BatchUsage() {
    return util::Tr("batch", R"(usage: excelmerge-batch [options] [--] SOURCE...

Merges the chosen rows of every SOURCE workbook, cell by cell as text, into the target
workbook below a row cursor that carries over from workbook to workbook, then saves it.
Every value is taken as the window would take it from its fields.

  --target PATH               the target workbook (it must exist)
  --target-sheet N            the target worksheet, 1 to 10 (no default: required)
  --target-start-row TEXT     the first target row (default 2)
  --target-from-column TEXT   the first target column (default 1)
  --target-to-column TEXT     the last target column (default 1); the number of columns
                              copied from every source row is this range's width
  --skip-column TEXT          skip target rows whose cell in this column holds text
  --source-sheet N            the worksheet read in every source, 1 to 10 (required)
  --source-from-row TEXT      the first source row (default 1)
  --source-to-row TEXT        the last source row (default 1)
  --source-from-column TEXT   the first source column (default 1)
  --filter-column TEXT        copy only source rows whose cell in this column holds text
  --sources-from FILE         read more source paths from FILE, one a line, after SOURCE...
  --search FOLDER             add every workbook below FOLDER whose name holds the keyword
                              (the window's search), after those of --sources-from;
                              an office suite's lock file is passed over, saying so
  --keyword TEXT              the keyword of --search (default: empty, every workbook)
  --dry-run                   open everything and read every cell the run would read, but
                              write nothing and save nothing; print for each source the
                              rows read, the rows the filter leaves out, the target rows
                              and cells it would fill, and where it would pass the target
                              worksheet's last row
  --password-file FILE        try every password in FILE (one a line) on every encrypted
                              workbook, after the default one; a password is never given
                              on the command line, where other users could read it
  --report FILE.csv           write one line per source row: source, sheet, source row,
                              the target row it went to or why it was left out (filtered,
                              failed, skipped past: the run stopped before it); UTF-8
                              with a byte order mark
  --help                      show this text

Messages of the job are printed on standard output, progress on standard error (one line
rewritten in place on a terminal). Exit status: 0 when the job completed and saved the
target (a dry run: when the run would complete), 1 when it did not (no worksheet chosen,
or a failure, whose reason is printed on standard error), 2 for a wrong or empty command
line.
)");
}

int RunBatchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    ProgressStyle progressStyle, Clock clock) {
    merge::TMergeSettings settings;
    ListOfPaths sources;
    std::vector<std::string> listFiles;
    std::vector<std::string> searchFolders;
    std::string keyword;
    bool dryRun = false;
    std::optional<std::string> reportPath;
    std::vector<PassedOver> passedOver;
    std::optional<std::string> passwordFile;
    std::vector<std::string> passwords;
    // Nothing asked: how to ask, as a command line tool says it.
    if (args.empty()) {
        err << BatchUsage();
        return kExitUsage;
    }
    try {
        using Setter = std::function<void(const std::string& option, const std::string& value)>;
        const std::map<std::string, Setter> options = {
            {"--target", [&](auto&, auto& v) { settings.TargetPath = v; }},
            {"--target-sheet",
             [&](auto& o, auto& v) { settings.TargetSheetIndex = SheetIndexFromNumber(o, v); }},
            {"--target-start-row", [&](auto&, auto& v) { settings.TargetStartRowText = v; }},
            {"--target-from-column", [&](auto&, auto& v) { settings.TargetFromColumnText = v; }},
            {"--target-to-column", [&](auto&, auto& v) { settings.TargetToColumnText = v; }},
            {"--skip-column",
             [&](auto&, auto& v) {
                 settings.SkipOccupiedRows = true;
                 settings.SkipColumnText = v;
             }},
            {"--source-sheet",
             [&](auto& o, auto& v) { settings.SourceSheetIndex = SheetIndexFromNumber(o, v); }},
            {"--source-from-row", [&](auto&, auto& v) { settings.SourceFromRowText = v; }},
            {"--source-to-row", [&](auto&, auto& v) { settings.SourceToRowText = v; }},
            {"--source-from-column", [&](auto&, auto& v) { settings.SourceFromColumnText = v; }},
            {"--filter-column",
             [&](auto&, auto& v) {
                 settings.FilterNonEmptyRows = true;
                 settings.FilterColumnText = v;
             }},
            {"--sources-from", [&](auto&, auto& v) { listFiles.push_back(v); }},
            {"--search", [&](auto&, auto& v) { searchFolders.push_back(v); }},
            {"--keyword", [&](auto&, auto& v) { keyword = v; }},
            {"--report", [&](auto&, auto& v) { reportPath = v; }},
            {"--password-file", [&](auto&, auto& v) { passwordFile = v; }},
        };
        bool optionsEnded = false;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
                sources.paths.push_back(arg);
                continue;
            }
            if (arg == "--") {
                optionsEnded = true;
                continue;
            }
            if (arg == "--help") {
                out << BatchUsage();
                return kExitCompleted;
            }
            if (arg == "--dry-run") {
                dryRun = true;
                continue;
            }
            std::string name = arg, value;
            bool inlineValue = false;
            if (auto eq = arg.find('='); eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                inlineValue = true;
            }
            auto it = options.find(name);
            if (it == options.end())
                throw UsageError{util::Tr("batch", "unknown option %1").Arg(name)};
            if (!inlineValue) {
                if (i + 1 >= args.size())
                    throw UsageError{util::Tr("batch", "%1 needs a value").Arg(name)};
                value = args[++i];
            }
            it->second(name, value);
        }
        for (const std::string& file : listFiles)
            ReadSourcesFile(file, sources.paths);
        SearchResults found{sources.paths, passedOver};
        if (passwordFile)
            passwords = ReadPasswordFile(*passwordFile);
        for (const std::string& folder : searchFolders)
            SearchFolder(folder, keyword, found);
    } catch (const UsageError& e) {
        err << "excelmerge-batch: " << e.message << "\n"
            << util::Tr("batch", "Try 'excelmerge-batch --help'.").Str() << "\n";
        return kExitUsage;
    }

    ProgressLine progress(err, progressStyle, std::move(clock), dryRun);
    OutcomeKeeper outcome(err);
    DryRunSummary summary(out, settings);
    RowReport report(settings, sources.paths, passedOver);
    Observers observers;
    observers.Add(progress);
    if (dryRun)
        observers.Add(summary);
    if (reportPath)
        observers.Add(report);
    observers.Add(outcome);
    if (dryRun)
        out << util::Tr("batch", "dry run: nothing is written and nothing is saved").Str() << "\n";
    // A dry run lists what the search passed over with what it found; a run notes it beside
    // its progress.
    for (const PassedOver& file : passedOver)
        (dryRun ? out : err)
            << util::Tr("batch", "passed over %1: %2").Arg(file.path).Arg(file.reason).Str()
            << "\n";
    // A dry run prints what it found instead of the messages of a run.
    const auto showInfo = [&](const std::string& message) {
        progress.Interrupt();
        if (!dryRun || message == merge::kMessageSelectSheets)
            out << message << "\n" << std::flush;
    };
    // The run's spreadsheet applications try the file's passwords on every encrypted workbook.
    std::optional<automation::ScopedRegistration> withPasswords;
    if (passwordFile) {
        spreadsheet::ApplicationOptions options;
        options.passwords =
            std::make_shared<spreadsheet::crypto::PasswordKeeper>(std::move(passwords));
        withPasswords.emplace(spreadsheet::kSpreadsheetProgId, [options] {
            return spreadsheet::CreateSpreadsheetApplication(options);
        });
    }
    merge::RunMergeJob(settings, sources, progress, showInfo, &observers,
                       dryRun ? merge::MergeMode::DryRun : merge::MergeMode::Write);
    if (reportPath && !WriteReport(*reportPath, report, err))
        return kExitFailed;
    return outcome.ExitCode();
}

std::chrono::steady_clock::time_point SteadyNow() {
    return std::chrono::steady_clock::now();
}

}  // namespace batch
