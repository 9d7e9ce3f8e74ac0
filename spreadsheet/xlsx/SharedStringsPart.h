#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/model/SharedStringIndexer.h"
#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xlsx/XlsxDocument.h"
#include "spreadsheet/xlsx/XmlPart.h"

namespace spreadsheet::xlsx {

// The shared strings table as a save grows it: the entry each written text takes, and how
// the count of cells that refer to the table changes.
class SharedStringsWriter {
  public:
    SharedStringsWriter(const Workbook& workbook, const SharedStringTable& table,
                        SharedStringIndexer indexer)
        : workbook_(workbook), table_(table), indexer_(std::move(indexer)) {}

    // The entry of a written text; a cell now refers to it.
    std::uint32_t IndexFor(std::uint32_t poolIndex) {
        ++references_;
        return EntryOf(poolIndex);
    }
    // The entry of a written text without counting another reference (IndexFor counted it).
    std::uint32_t EntryOf(std::uint32_t poolIndex) {
        // The file's own entry, when it is the same plain text (a rich one would bring its runs).
        const bool plain = poolIndex < table_.plain.size() && table_.plain[poolIndex];
        return indexer_.IndexFor(poolIndex, plain);
    }
    // A text of the workbook, for a cell that keeps it beside itself (a formula's text result).
    std::u16string_view TextOf(std::uint32_t poolIndex) const {
        return workbook_.strings().at(poolIndex);
    }
    // An overwritten cell referred to the table.
    void ReferenceRemoved() { --references_; }

    std::int64_t referenceDelta() const { return references_; }
    bool anyAdded() const { return !indexer_.added().empty(); }
    // The texts added to the table, in table order: f(std::u16string_view).
    template <class F>
    void ForEachAddedText(F&& f) const {
        for (std::uint32_t poolIndex : indexer_.added())
            f(workbook_.strings().at(poolIndex));
    }
    std::size_t addedCount() const { return indexer_.added().size(); }
    SharedStringIndexer& indexer() { return indexer_; }

  private:
    const Workbook& workbook_;
    const SharedStringTable& table_;
    SharedStringIndexer indexer_;
    std::int64_t references_ = 0;
};

// The file's shared strings part with the added texts appended and its counts updated, handed
// to `out` as it is made.
void SpliceSharedStrings(const XmlPart& xml, const SharedStringsWriter& strings, TextSink& out);
// A shared strings part for a workbook that had none, handed to `out` as it is made.
void NewSharedStrings(const Namespaces& ns, const SharedStringsWriter& strings, TextSink& out);

}  // namespace spreadsheet::xlsx
