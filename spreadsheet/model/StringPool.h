#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace spreadsheet {

class StringPool;

// Reads a workbook's shared texts from its file as they are asked for, so that a large table
// costs the entries read. Entries come in file order, through StringPool::AppendSupplied.
class TextSupplier {
  public:
    static constexpr std::uint32_t kAllTexts = UINT32_MAX;
    virtual ~TextSupplier() = default;
    // Appends at least the entries up to `index` (kAllTexts: every one); true once the table is
    // read to its end. Throws SpreadsheetError when the file is damaged or has no such entry.
    virtual bool LoadThrough(StringPool& pool, std::uint32_t index) = 0;
};

// The texts of a workbook, each looked up by index in constant time. Loading appends every
// shared string in file order (duplicates kept, so indexes match the file's); Intern finds or
// adds a text for a written cell.
//
// A pool whose file's table is read as it is used (SetSupplier) reads entries as at() reaches
// them; anything that adds a text or asks the size reads the whole table first, so that every
// index is the one the file gives.
class StringPool {
  public:
    std::uint32_t Append(std::u16string_view text) {
        SupplyAll();
        return AppendSupplied(text);
    }
    // A supplier's entry (the file's table, in order).
    std::uint32_t AppendSupplied(std::u16string_view text) {
        texts_.push_back(Store(text));
        return static_cast<std::uint32_t>(texts_.size() - 1);
    }

    // The index of the first text equal to `text`, added when there is none.
    std::uint32_t Intern(std::u16string_view text);

    // The text stays where it is for the pool's life, whatever is added after it.
    std::u16string_view at(std::uint32_t index) const {
        if (supplier_ && index >= texts_.size())
            Supply(index);
        return texts_.at(index);
    }
    std::size_t size() const {
        SupplyAll();
        return texts_.size();
    }
    void reserve(std::size_t n) { texts_.reserve(n); }

    void SetSupplier(std::unique_ptr<TextSupplier> supplier) { supplier_ = std::move(supplier); }
    // True until a table read as it is used has been read to its end.
    bool partlyRead() const { return supplier_ != nullptr; }
    // The entries read so far.
    std::size_t loadedCount() const { return texts_.size(); }

  private:
    void Supply(std::uint32_t index) const {
        if (supplier_->LoadThrough(const_cast<StringPool&>(*this), index))
            supplier_.reset();  // read to its end: the file is no longer needed
    }
    void SupplyAll() const {
        if (supplier_)
            Supply(TextSupplier::kAllTexts);
    }

    // The texts' characters, end to end in blocks that never move: a text costs its characters
    // and one view, with no allocation of its own (a table of a million texts as strings of
    // their own took twice the memory, and a merge's time in allocating and freeing them).
    static constexpr std::size_t kBlockChars = 32 * 1024;
    std::u16string_view Store(std::u16string_view text) {
        if (text.empty())
            return {};
        if (text.size() > kBlockChars - blockUsed_) {
            // A text longer than a block gets a block of its own; the current one stays open.
            if (text.size() > kBlockChars / 4) {
                blocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(text.size()));
                std::copy(text.begin(), text.end(), blocks_.back().get());
                const std::u16string_view stored(blocks_.back().get(), text.size());
                if (blocks_.size() > 1)
                    std::swap(blocks_.back(), blocks_[blocks_.size() - 2]);
                return stored;
            }
            blocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(kBlockChars));
            blockUsed_ = 0;
        }
        char16_t* at = blocks_.back().get() + blockUsed_;
        std::copy(text.begin(), text.end(), at);
        blockUsed_ += text.size();
        return {at, text.size()};
    }

    // An open-addressed table of indexes into texts_: a put looks a text up with one probe of
    // a flat array in the common case, and nothing is allocated per text (a node-based map
    // was a tenth of a merge's time).
    // A slot keeps its text's whole 32-bit hash: it places the slot, passes over most other
    // texts unread, and lets the table grow without reading a text again (a merge's table of a
    // million texts doubles twenty times).
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t indexPlusOne = 0;  // 0: empty
    };
    static std::uint32_t HashOf(std::u16string_view text) {
        const std::uint64_t h = std::hash<std::u16string_view>{}(text);
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }
    // The slot that holds a text equal to `text`, or the empty slot where it would go.
    Slot& Probe(std::u16string_view text, std::uint32_t hash);
    void Grow(std::size_t atLeast);
    void IndexAppended();

    mutable std::unique_ptr<TextSupplier> supplier_;
    std::vector<std::unique_ptr<char16_t[]>> blocks_;  // the last one is filled
    std::size_t blockUsed_ = kBlockChars;              // characters used of the last block
    std::vector<std::u16string_view> texts_;           // into blocks_
    std::vector<Slot> slots_;                          // a power of two long, at most half full
    std::size_t indexed_ = 0;  // texts_[0, indexed_) are in slots_; loading never pays for it
};

inline StringPool::Slot& StringPool::Probe(std::u16string_view text, std::uint32_t hash) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.indexPlusOne == 0 || (slot.hash == hash && texts_[slot.indexPlusOne - 1] == text))
            return slot;
    }
}

// The table at least twice as large as `atLeast` texts, its slots moved by their hashes alone.
inline void StringPool::Grow(std::size_t atLeast) {
    std::size_t size = 64;
    while (size < 2 * atLeast)
        size *= 2;
    if (size <= slots_.size())
        return;
    std::vector<Slot> old(size, Slot{});
    old.swap(slots_);
    const std::size_t mask = size - 1;
    for (const Slot& slot : old) {
        if (slot.indexPlusOne == 0)
            continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].indexPlusOne != 0)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

// Texts appended since the last Intern (a loaded file's shared strings) go into the table; of
// equal ones the first stays, as a cell refers to it.
inline void StringPool::IndexAppended() {
    Grow(texts_.size() + 1);
    for (; indexed_ < texts_.size(); ++indexed_) {
        const std::uint32_t hash = HashOf(texts_[indexed_]);
        Slot& slot = Probe(texts_[indexed_], hash);
        if (slot.indexPlusOne == 0)
            slot = {hash, static_cast<std::uint32_t>(indexed_ + 1)};
    }
}

inline std::uint32_t StringPool::Intern(std::u16string_view text) {
    SupplyAll();
    if (indexed_ < texts_.size() || slots_.size() < 2 * (texts_.size() + 1))
        IndexAppended();
    const std::uint32_t hash = HashOf(text);
    Slot& slot = Probe(text, hash);
    if (slot.indexPlusOne != 0)
        return slot.indexPlusOne - 1;
    texts_.push_back(Store(text));
    slot = {hash, static_cast<std::uint32_t>(texts_.size())};
    indexed_ = texts_.size();
    return static_cast<std::uint32_t>(texts_.size() - 1);
}

}  // namespace spreadsheet
