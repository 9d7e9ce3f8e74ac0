// The whole merge, measured: generates a corpus with the embedded spreadsheet application,
// runs the merge job over it in a fresh process per configuration (so that each peak memory
// figure is its own, and each process takes its language from LANG as the program does), and
// prints time, throughput and memory beside the floor of merely opening every source and saving
// the target. The runs take the system language of the environment; --languages instead runs
// the whole merge under each of C.UTF-8, en_US.UTF-8, zh_CN.UTF-8 and zh_TW.UTF-8, the languages
// taking turns --runs times, and prints each one's median and best beside the others.
//
//   bench_merge [--sources N] [--rows R] [--columns C] [--dir DIR]
//               [--languages [--runs N] | --corpus-only]
#include <sys/resource.h>
#include <unistd.h>

#include <QLocale>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/MeasuredChild.h"
#include "bench/MergeStubs.h"
#include "bench/corpus/BlankWorkbook.h"
#include "merge/MergeJob.h"
#include "spreadsheet/application/SpreadsheetApplication.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    int sources = 200;
    int rows = 300;
    int columns = 10;
    std::string dir = "/tmp/excelmerge-bench";
    bool languages = false;
    int runs = 9;             // of each language, with --languages
    bool corpusOnly = false;  // make the corpus and stop (the peer benchmark's first step)
};

// The languages a user's system is most often set to, and the one it was measured fastest in.
constexpr const char* kLanguages[] = {"C.UTF-8", "en_US.UTF-8", "zh_CN.UTF-8", "zh_TW.UTF-8"};

struct Figures {
    double seconds = 0;
    double cpuSeconds = 0;  // user + system, of the merge alone
    long peakKiB = 0;
    std::uint64_t bytesRead = 0, bytesWritten = 0;
    char language[32] = {};  // the system locale Qt took from the environment
    // The fixed reference work's CPU time, the mean of one run before the merge and one after.
    double referenceSeconds = 0;
    bool ok = false;
};

using bench::NoProgress;
using bench::Paths;
class Outcome : public merge::IMergeObserver {
  public:
    void OnFinished(const merge::MergeOutcome& outcome) override {
        completed = outcome.completed();
    }
    bool completed = false;
};

std::string SourcePath(const Options& o, int i) {
    return o.dir + "/source-" + std::to_string(o.rows) + "x" + std::to_string(o.columns) + "-" +
           std::to_string(i) + ".xls";
}

// Mixed texts, numbers and dates, as an office's monthly sheets hold them.
std::string CellText(int source, int row, int column) {
    switch (column % 5) {
        case 0:
            return "员工" + std::to_string(source * 1000 + row);
        case 1:
            return std::to_string(row * 37 % 10000);
        case 2:
            return std::to_string(2024 - column % 3) + "/" + std::to_string(row % 12 + 1) + "/" +
                   std::to_string(row % 28 + 1);
        case 3:
            return std::to_string(row) + "." + std::to_string(column * 7 % 100 + 1);
        default:
            return "北京市海淀区中关村大街" + std::to_string(row % 97) + "号";
    }
}

void MakeCorpus(const Options& o) {
    fs::create_directories(o.dir);
    bench::BlankWorkbookLayout targetLayout;
    targetLayout.sheetNames = {u"汇总", u"说明"};
    targetLayout.columnWidths = std::vector<int>(static_cast<std::size_t>(o.columns), 3200);
    bench::WriteBlankWorkbook(o.dir + "/target-template.xls", targetLayout);
    int made = 0;
    for (int i = 0; i < o.sources; ++i) {
        std::string path = SourcePath(o, i);
        if (fs::exists(path))
            continue;
        bench::WriteBlankWorkbook(path, {});
        std::vector<bench::TextCell> cells;
        cells.reserve(static_cast<std::size_t>(o.rows * o.columns));
        for (int r = 1; r <= o.rows; ++r)
            for (int c = 1; c <= o.columns; ++c)
                cells.push_back({r, c, CellText(i, r, c)});
        bench::FillWorkbook(path, cells);
        ++made;
    }
    if (made)
        std::cerr << "made " << made << " source workbooks in " << o.dir << "\n";
}

// One merge in this process: the sources 0 to sources-1 into a fresh copy of the target.
Figures RunMerge(const Options& o, int sources, bool copyCells) {
    const std::string target = o.dir + "/target.xls";
    fs::copy_file(o.dir + "/target-template.xls", target, fs::copy_options::overwrite_existing);
    spreadsheet::RegisterSpreadsheetApplication();
    const merge::TMergeSettings s =
        bench::MergeSettings(target, 2, copyCells ? o.rows : 0, o.columns);
    Paths list;
    Figures f;
    for (int i = 0; i < sources; ++i) {
        list.items.push_back(SourcePath(o, i));
        f.bytesRead += fs::file_size(list.items.back());
    }
    f.bytesRead += fs::file_size(target);
    NoProgress progress;
    Outcome outcome;
    const double referenceBefore = bench::ReferenceWorkSeconds();
    const double cpuStart = bench::ProcessCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    merge::RunMergeJob(
        s, list, progress, [](const std::string&) {}, &outcome);
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.cpuSeconds = bench::ProcessCpuSeconds() - cpuStart;
    f.referenceSeconds = (referenceBefore + bench::ReferenceWorkSeconds()) / 2;
    f.ok = outcome.completed;
    f.bytesWritten = fs::file_size(target);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    f.peakKiB = usage.ru_maxrss;
    std::snprintf(f.language, sizeof f.language, "%s",
                  QLocale::system().name().toStdString().c_str());
    return f;
}

// Runs one merge in a new process of this program, with LANG and LC_ALL set to `language`
// when one is given, and reads its figures back through a pipe.
Figures MeasureMerge(const Options& o, int sources, bool copyCells,
                     const char* language = nullptr) {
    return bench::MeasureInChild<Figures>(
        {"--sources", std::to_string(o.sources), "--rows", std::to_string(o.rows), "--columns",
         std::to_string(o.columns), "--dir", o.dir, "--merge", std::to_string(sources),
         copyCells ? "--copy" : "--no-copy"},
        language);
}

double SecondsToReadBytes(const Options& o, int sources) {
    auto start = std::chrono::steady_clock::now();
    std::uint64_t total = 0;
    std::vector<char> buf(1 << 20);
    for (int i = 0; i < sources; ++i) {
        std::ifstream in(SourcePath(o, i), std::ios::binary);
        while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
            total += static_cast<std::uint64_t>(in.gcount());
    }
    if (total == 0)
        std::cerr << "nothing read\n";
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PrintRow(const char* label, int sources, const Options& o, const Figures& f) {
    const double cells = static_cast<double>(sources) * o.rows * o.columns;
    const double mb = 1024.0 * 1024.0;
    std::printf("%-22s %5d %9.0f %8.3f %8.3f %12.0f %8.3f %9.1f %9.1f %8.1f %s\n", label, sources,
                cells, f.seconds, f.cpuSeconds, cells / f.seconds, f.seconds * 1e6 / cells,
                f.bytesRead / mb / f.seconds, f.bytesWritten / mb / f.seconds, f.peakKiB / 1024.0,
                f.ok ? "" : "(the job did not complete)");
}

// The same medians over the runs made while the machine was quiet: those whose reference work
// took at most a tenth longer than the fastest of all. A shared virtual machine slows every
// run of a busy moment alike, whatever the language.
void PrintQuietRuns(const std::vector<std::vector<Figures>>& runs) {
    constexpr double kQuietMargin = 1.10;
    double fastestReference = 1e9, slowestReference = 0;
    for (const auto& language : runs)
        for (const Figures& f : language) {
            fastestReference = std::min(fastestReference, f.referenceSeconds);
            slowestReference = std::max(slowestReference, f.referenceSeconds);
        }
    std::printf(
        "\nreference work: %.1f to %.1f ms a run; runs within %.0f %% of the fastest "
        "(a quiet machine):\n",
        fastestReference * 1e3, slowestReference * 1e3, (kQuietMargin - 1) * 100);
    std::printf("%-13s %6s %8s %8s\n", "LANG", "runs", "CPU med", "CPU best");
    std::vector<double> medians;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        std::vector<double> quiet;
        for (const Figures& f : runs[i])
            if (f.referenceSeconds <= fastestReference * kQuietMargin)
                quiet.push_back(f.cpuSeconds);
        std::sort(quiet.begin(), quiet.end());
        if (quiet.empty()) {
            std::printf("%-13s %6d %8s %8s\n", kLanguages[i], 0, "-", "-");
            continue;
        }
        const std::size_t n = quiet.size();
        const double median = n % 2 ? quiet[n / 2] : (quiet[n / 2 - 1] + quiet[n / 2]) / 2;
        medians.push_back(median);
        std::printf("%-13s %6zu %8.3f %8.3f\n", kLanguages[i], n, median, quiet.front());
    }
    if (medians.size() > 1) {
        const auto [low, high] = std::minmax_element(medians.begin(), medians.end());
        std::printf("spread of these medians: %.1f %%\n", (*high / *low - 1) * 100);
    }
}

// The whole merge in each language, `runs` times each: the languages take turns, in an order
// that rotates, so that other work on the machine weighs on each alike. Prints each language's
// median and best CPU time and the spread between the languages' medians.
int CompareLanguages(const Options& o) {
    const double cells = static_cast<double>(o.sources) * o.rows * o.columns;
    constexpr std::size_t kCount = std::size(kLanguages);
    std::vector<std::vector<Figures>> runs(kCount);
    bool ok = true;
    for (int run = 0; run < o.runs; ++run) {
        // Each round starts with the next language, so that none always runs first, or always
        // right after the same other one, while the machine's state drifts.
        for (std::size_t k = 0; k < kCount; ++k) {
            const std::size_t i = (static_cast<std::size_t>(run) + k) % kCount;
            runs[i].push_back(MeasureMerge(o, o.sources, true, kLanguages[i]));
            ok = ok && runs[i].back().ok;
        }
    }
    std::printf("%-13s %-8s %6s %9s %8s %8s %8s %8s %s\n", "LANG", "Qt took", "runs", "median s",
                "CPU med", "CPU best", "us/cell", "peak MB", "median / fastest");
    std::vector<double> medians(kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        std::vector<Figures>& f = runs[i];
        std::sort(f.begin(), f.end(),
                  [](const Figures& a, const Figures& b) { return a.cpuSeconds < b.cpuSeconds; });
        const std::size_t n = f.size();
        medians[i] =
            n % 2 ? f[n / 2].cpuSeconds : (f[n / 2 - 1].cpuSeconds + f[n / 2].cpuSeconds) / 2;
    }
    const double fastest = *std::min_element(medians.begin(), medians.end());
    const double slowest = *std::max_element(medians.begin(), medians.end());
    for (std::size_t i = 0; i < kCount; ++i) {
        const std::vector<Figures>& f = runs[i];
        const Figures& middle = f[f.size() / 2];
        long peak = 0;
        for (const Figures& one : f)
            peak = std::max(peak, one.peakKiB);
        std::printf("%-13s %-8s %6zu %9.3f %8.3f %8.3f %8.3f %8.1f %.3f\n", kLanguages[i],
                    middle.language, f.size(), middle.seconds, medians[i], f.front().cpuSeconds,
                    medians[i] * 1e6 / cells, peak / 1024.0, medians[i] / fastest);
    }
    std::printf("\nspread of the medians: %.1f %% (slowest %.3f s / fastest %.3f s CPU)%s\n",
                (slowest / fastest - 1) * 100, slowest, fastest,
                ok ? "" : "; some runs did not complete");
    PrintQuietRuns(runs);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    int mergeSources = -1, resultFd = -1;
    bool copyCells = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--languages") {
            o.languages = true;
        } else if (a == "--runs" && hasValue) {
            o.runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--corpus-only") {
            o.corpusOnly = true;
        } else if (a == "--merge" && i + 3 < argc) {
            // Internal: one measured merge, its figures written to a file descriptor.
            mergeSources = std::atoi(argv[i + 1]);
            copyCells = std::string(argv[i + 2]) == "--copy";
            resultFd = std::atoi(argv[i + 3]);
            i += 3;
        } else if (a == "--sources" && hasValue) {
            o.sources = std::atoi(argv[++i]);
        } else if (a == "--rows" && hasValue) {
            o.rows = std::atoi(argv[++i]);
        } else if (a == "--columns" && hasValue) {
            o.columns = std::atoi(argv[++i]);
        } else if (a == "--dir" && hasValue) {
            o.dir = argv[++i];
        } else {
            std::cerr << "usage: bench_merge [--sources N] [--rows R] [--columns C] [--dir DIR] "
                         "[--languages [--runs N] | --corpus-only]\n";
            return 2;
        }
    }
    if (mergeSources >= 0) {
        const Figures f = RunMerge(o, mergeSources, copyCells);
        return write(resultFd, &f, sizeof f) == sizeof f ? 0 : 2;
    }
    MakeCorpus(o);
    if (o.corpusOnly)
        return 0;

    std::uint64_t largest = 0;
    for (int i = 0; i < o.sources; ++i)
        largest = std::max<std::uint64_t>(largest, fs::file_size(SourcePath(o, i)));
    std::printf("corpus: %d sources of %d rows x %d columns, largest source %.1f KiB\n\n",
                o.sources, o.rows, o.columns, largest / 1024.0);
    if (o.languages)
        return CompareLanguages(o);
    std::printf("%-22s %5s %9s %8s %8s %12s %8s %9s %9s %8s\n", "run", "srcs", "cells", "seconds",
                "CPU s", "cells/s", "us/cell", "MB/s read", "MB/s wrt", "peak MB");

    SecondsToReadBytes(o, o.sources);  // warm the page cache
    const double readSeconds = SecondsToReadBytes(o, o.sources);
    Figures floor = MeasureMerge(o, o.sources, false);
    std::printf("%-22s %5d %9s %8.3f %8.3f %12s %8s %9s %9s %8.1f\n", "floor: open+save only",
                o.sources, "0", floor.seconds, floor.cpuSeconds, "-", "-", "-", "-",
                floor.peakKiB / 1024.0);
    std::printf("%-22s %5d %9s %8.3f\n", "read the files' bytes", o.sources, "0", readSeconds);

    for (int n : {o.sources / 4, o.sources / 2, o.sources}) {
        if (n <= 0)
            continue;
        Figures f = MeasureMerge(o, n, true);
        PrintRow(n == o.sources ? "merge" : "merge (fewer sources)", n, o, f);
    }
    Figures full = MeasureMerge(o, o.sources, true);
    std::printf("\nsystem language: %s\n", full.language);
    std::printf(
        "merge / floor: %.2f   peak memory budget: %.1f MB (64 MB + 3 x (target + largest "
        "source))\n",
        full.seconds / floor.seconds,
        64.0 + 3.0 * (full.bytesWritten + largest) / (1024.0 * 1024.0));
    return full.ok ? 0 : 1;
}
