#pragma once

#include <cstdint>

#include "spreadsheet/model/WorkbookCodec.h"

namespace spreadsheet::readonly {

// The grid of a workbook read from a text, a web page, an XML Spreadsheet or an OpenDocument
// file: as large as an .xlsx worksheet, the largest grid a spreadsheet the user saves to has.
inline constexpr std::int32_t kMaxRows = 1048576;
inline constexpr std::int32_t kMaxColumns = 16384;

// The three styles such a workbook's cells take: a number shown plainly, as a date or time, or
// as a currency amount. The readers classify the file's own formats into these.
inline constexpr std::uint32_t kGeneralStyle = 0;
inline constexpr std::uint32_t kDateStyle = 1;
inline constexpr std::uint32_t kCurrencyStyle = 2;

// The style a number of that kind takes.
constexpr std::uint32_t StyleOfKind(NumberKind kind) {
    switch (kind) {
        case NumberKind::Date:
            return kDateStyle;
        case NumberKind::Currency:
            return kCurrencyStyle;
        case NumberKind::Plain:
            break;
    }
    return kGeneralStyle;
}

// What kind of file a workbook was read from: the codec's format name, and how the refusal
// to save it names the file ("a text file", "a web page", ...).
struct FileKind {
    const char* formatName;
    const char* described;
};

// The codec of a workbook that this application reads but does not write. It opens as a source
// or a target alike; a run may write cells into it in memory, but its save fails with the
// reason and leaves the file as it was.
class ReadOnlyCodec final : public WorkbookCodec {
  public:
    explicit ReadOnlyCodec(const FileKind& kind) : kind_(kind) {}

    const char* formatName() const override { return kind_.formatName; }
    CellLimits limits() const override { return {kMaxRows, kMaxColumns}; }

    NumberKind NumberKindOf(std::uint32_t style) const override;
    std::uint32_t StyleForNewCell(const Worksheet&, std::int32_t, std::int32_t) const override {
        return kGeneralStyle;
    }
    std::uint32_t DateStyleFor(std::uint32_t, DateTimeKind) override { return kDateStyle; }
    bool IsGeneralStyle(std::uint32_t style) const override { return style == kGeneralStyle; }

    // Always throws SpreadsheetError: "a text file cannot be saved as the merge target: ...".
    std::string SaveRefusal(const Workbook& workbook) const override;
    void Save(const Workbook& workbook, util::Env& env) override;

  private:
    FileKind kind_;
};

}  // namespace spreadsheet::readonly
