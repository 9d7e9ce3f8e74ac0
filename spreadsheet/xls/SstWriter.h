#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spreadsheet/xls/BiffText.h"

namespace spreadsheet::xls {

// Where the EXTSST record finds every `stride`th string of the table: the string's stream
// position and its offset from the start of the record (SST or CONTINUE) it begins in.
struct ExtSstIndex {
    std::uint16_t stride = 8;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> buckets;
};

// Writes the shared-string table as an SST record and the CONTINUE records its strings go on
// in, one string at a time, split only where Excel splits and strict readers follow: between
// strings, and between characters (the CONTINUE then starts with the compression flag again).
// A string's header stays with its first character, and its formatting runs and phonetic block
// stay whole in the record of its last characters; only where they are longer than a record
// do they go on field by field, never inside a field.
class SstWriter {
  public:
    // Begins the SST at the end of `out`: `references` is the count of cells that use the
    // table, `count` the number of strings Add will be given.
    SstWriter(std::string& out, std::uint32_t references, std::uint32_t count);

    // A string with the formatting runs (4 bytes each) and phonetic block the file gave it.
    void Add(std::u16string_view text, std::string_view runs = {}, std::string_view phonetic = {});

    // Ends the table; gives what its EXTSST records.
    ExtSstIndex Finish();

  private:
    ContinuedWriter writer_;
    ExtSstIndex index_;
    std::size_t added_ = 0;
};

// Appends the EXTSST record (as many buckets as fit in one record).
void AppendExtSst(std::string& out, const ExtSstIndex& index);

}  // namespace spreadsheet::xls
