#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace spreadsheet {

// The texts of a workbook, each looked up by index in constant time. Loading appends every
// shared string in file order (duplicates kept, so indexes match the file's); Intern finds or
// adds a text for a written cell.
class StringPool {
  public:
    std::uint32_t Append(std::u16string text) {
        texts_.push_back(std::move(text));
        indexBuilt_ = false;
        return static_cast<std::uint32_t>(texts_.size() - 1);
    }

    std::uint32_t Intern(std::u16string_view text);

    const std::u16string& at(std::uint32_t index) const { return texts_.at(index); }
    std::size_t size() const { return texts_.size(); }
    // Loaders may say how many texts are coming; the pool grows without moving them, so this is
    // a hint.
    void reserve(std::size_t) {}

  private:
    // The index of Intern: open addressing in one flat array of (hash, text index) slots, at
    // most half full. A merge interns millions of texts: a node-based map cost a node, its
    // allocation and two cache misses a lookup more than this.
    struct Slot {
        std::uint32_t hash;
        std::uint32_t index;
    };
    static constexpr std::uint32_t kFree = 0xFFFFFFFF;

    static std::uint32_t HashOf(std::u16string_view text) {
        return static_cast<std::uint32_t>(std::hash<std::u16string_view>()(text));
    }
    // The slot that holds `text`, or the free slot where it belongs.
    Slot& SlotFor(std::u16string_view text, std::uint32_t hash) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.index == kFree || (s.hash == hash && texts_[s.index] == text))
                return s;
        }
    }
    void Resize(std::size_t slotCount) {
        std::vector<Slot> old(slotCount, Slot{0, kFree});
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.index == kFree)
                continue;
            std::size_t i = s.hash & mask;
            while (slots_[i].index != kFree)
                i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
    void BuildIndex() {
        std::size_t count = 16;
        while (count < texts_.size() * 2 + 2)
            count *= 2;
        slots_.assign(count, Slot{0, kFree});
        used_ = 0;
        // Of texts loaded twice, the first one is found.
        for (std::uint32_t i = 0; i < texts_.size(); ++i) {
            const std::uint32_t hash = HashOf(texts_[i]);
            Slot& s = SlotFor(texts_[i], hash);
            if (s.index == kFree) {
                s = {hash, i};
                ++used_;
            }
        }
        indexBuilt_ = true;
    }

    // A deque never moves the texts it holds as it grows, so the index never needs rebuilding
    // for a text added.
    std::deque<std::u16string> texts_;
    // Built on the first Intern; loading never pays for it.
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    bool indexBuilt_ = false;
};

inline std::uint32_t StringPool::Intern(std::u16string_view text) {
    if (!indexBuilt_)
        BuildIndex();
    const std::uint32_t hash = HashOf(text);
    Slot& slot = SlotFor(text, hash);
    if (slot.index != kFree)
        return slot.index;
    texts_.emplace_back(text);
    const auto index = static_cast<std::uint32_t>(texts_.size() - 1);
    slot = {hash, index};
    if (++used_ * 2 > slots_.size())
        Resize(slots_.size() * 2);
    return index;
}

}  // namespace spreadsheet
