#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/readonly/ReadOnlyCodec.h"

namespace spreadsheet::readonly {

// More cells than this in one workbook are refused: a file that repeats a value over a whole
// grid would otherwise take gigabytes. A million rows of sixteen columns still load.
inline constexpr std::size_t kMaxCells = std::size_t{1} << 24;
// More worksheets than this are refused too: a file of nothing but empty sheets, a few bytes
// each, would otherwise take memory for millions of them.
inline constexpr int kMaxSheets = 65535;

// Builds the workbook a reader loads, with the limits every reader here shares: cells inside
// the grid, at most kMaxCells of them, and one way of failing that names the file.
class WorkbookBuilder {
  public:
    WorkbookBuilder(const std::string& path, const FileKind& kind);

    const std::string& path() const { return workbook_->path(); }
    Workbook& workbook() { return *workbook_; }

    // Refuses a sheet beyond kMaxSheets.
    Worksheet& AddSheet(std::u16string name, SheetVisibility visibility = SheetVisibility::Visible);

    // A text cell; an empty text leaves the place empty.
    void PutText(Worksheet& sheet, std::int32_t row, std::int32_t column, std::u16string text);
    // A text kept once in the workbook, for cells that repeat it (PutTextIndex).
    std::uint32_t AddText(std::u16string text);
    void PutTextIndex(Worksheet& sheet, std::int32_t row, std::int32_t column, std::uint32_t text);
    void PutNumber(Worksheet& sheet, std::int32_t row, std::int32_t column, double number,
                   std::uint32_t style = kGeneralStyle);
    void PutBoolean(Worksheet& sheet, std::int32_t row, std::int32_t column, bool value);
    void PutError(Worksheet& sheet, std::int32_t row, std::int32_t column, CellError error);
    // Any cell (its type not Empty) at a place inside the grid.
    void Put(Worksheet& sheet, std::int32_t row, std::int32_t column, const Cell& cell);

    // Refuses, before they are made, `count` more cells than the workbook may hold.
    void ExpectCells(std::uint64_t count);

    // Throws SpreadsheetError: the quoted file name, then the reason.
    [[noreturn]] void Fail(std::string_view reason) const;

    std::unique_ptr<Workbook> Finish() { return std::move(workbook_); }

  private:
    std::unique_ptr<Workbook> workbook_;
    std::size_t cells_ = 0;
};

// The sheet name a spreadsheet gives a file it opens as one sheet: the file's name without its
// folder and its last extension, at most 31 characters.
std::u16string SheetNameFromPath(const std::string& path);

}  // namespace spreadsheet::readonly
