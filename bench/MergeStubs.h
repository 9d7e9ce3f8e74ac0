#pragma once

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

}  // namespace bench
