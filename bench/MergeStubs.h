#pragma once

#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "merge/MergeJob.h"

namespace bench {

// The source list a benchmark's merge reads: plain paths, emptied by the run's clean-up.
class Paths : public merge::ISourceList {
  public:
    std::vector<std::string> items;
    int Count() const override { return static_cast<int>(items.size()); }
    std::string Item(int i) const override { return items.at(static_cast<std::size_t>(i)); }
    void Clear() override { items.clear(); }
};

// A benchmark measures the merge, not a progress bar.
class NoProgress : public merge::IProgressSink {
  public:
    void SetMaximum(int) override {}
    void SetPosition(int) override {}
};

// The settings of a benchmark's merge: the first worksheet's rows 1..rows, columns
// 1..columns, of every source into the target's first worksheet from `targetRow`.
inline merge::TMergeSettings MergeSettings(const std::string& target, int targetRow, int rows,
                                           int columns) {
    merge::TMergeSettings s;
    s.TargetPath = target;
    s.TargetSheetIndex = 0;
    s.SourceSheetIndex = 0;
    s.TargetStartRowText = std::to_string(targetRow);
    s.SourceFromRowText = "1";
    s.SourceToRowText = std::to_string(rows);
    s.SourceFromColumnText = "1";
    s.TargetFromColumnText = "1";
    s.TargetToColumnText = std::to_string(columns);
    return s;
}

// The CPU time of a fixed piece of work (a loop that loads and stores one counter, bound by
// the core's throughput as the merge is; about 45 ms on a quiet machine of this project's),
// measured around a run so that a figure can be read against how fast the machine was at the
// time: on a shared virtual machine the same work takes half as long again while a neighbour
// is busy on the same core, and a work bound by one chain of latency would not show it.
inline double ReferenceWorkSeconds() {
    timespec start{}, end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    volatile std::uint64_t counter = 0;
    for (std::uint64_t i = 0; i < 100'000'000; ++i)
        counter = counter + i * i;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    return static_cast<double>(end.tv_sec - start.tv_sec) +
           static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
}

// This process's CPU time so far, user and system.
inline double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace bench
