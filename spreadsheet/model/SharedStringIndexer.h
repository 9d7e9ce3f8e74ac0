#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace spreadsheet {

// Which entry of the shared-string table a save writes each text of the string pool to. Loading
// put the file's table first in the pool, so its entries keep their numbers: pool index i below
// the file's count is entry i. Any other text gets the next entry at the table's end, once, in
// the order first asked. Both file formats number their texts so.
class SharedStringIndexer {
  public:
    explicit SharedStringIndexer(std::uint32_t fileEntries = 0)
        : fileEntries_(fileEntries), tableSize_(fileEntries) {}

    // The table entry for pool text `poolIndex`. With `fileEntryFits` false the file's own entry
    // may not stand for it (it carries formatting the written text must not take), and the
    // text gets an entry of its own.
    std::uint32_t IndexFor(std::uint32_t poolIndex, bool fileEntryFits = true) {
        if (fileEntryFits && poolIndex < fileEntries_)
            return poolIndex;
        const auto next = static_cast<std::uint32_t>(tableSize_ + added_.size());
        const auto [it, inserted] = assigned_.try_emplace(poolIndex, next);
        if (inserted)
            added_.push_back(poolIndex);
        return it->second;
    }

    // The pool indexes of the entries added since loading or the last Commit, in table order.
    const std::vector<std::uint32_t>& added() const { return added_; }

    // The table with the added entries has been saved: they are the file's now, and keep
    // their numbers in later saves.
    void Commit() {
        tableSize_ += static_cast<std::uint32_t>(added_.size());
        added_.clear();
    }

  private:
    std::uint32_t fileEntries_;  // the pool's first entries, which are the loaded table's
    std::uint32_t tableSize_;    // the table's entries as last saved (or loaded)
    std::unordered_map<std::uint32_t, std::uint32_t> assigned_;  // other pool texts' entries
    std::vector<std::uint32_t> added_;
};

}  // namespace spreadsheet
