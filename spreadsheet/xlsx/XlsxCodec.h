#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "spreadsheet/model/SharedStringIndexer.h"
#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/model/WorkbookCodec.h"
#include "spreadsheet/xlsx/XlsxDocument.h"

namespace spreadsheet::xlsx {

// The .xlsx side of a loaded workbook: styles for the value rules, and a save that splices the
// written cells into the package and copies every other part as it was.
class XlsxCodec : public WorkbookCodec {
  public:
    explicit XlsxCodec(XlsxDocument document)
        : doc_(std::move(document)), strings_(doc_.sharedStrings.count) {}

    const char* formatName() const override { return "Office Open XML workbook (.xlsx)"; }
    CellLimits limits() const override;

    NumberKind NumberKindOf(std::uint32_t style) const override;
    std::uint32_t StyleForNewCell(const Worksheet& sheet, std::int32_t row,
                                  std::int32_t column) const override;
    std::uint32_t DateStyleFor(std::uint32_t style, DateTimeKind kind) override;
    bool IsGeneralStyle(std::uint32_t style) const override;
    bool IsLockedStyle(std::uint32_t style) const override;

    void Save(const Workbook& workbook, util::Env& env) override;

    // The bytes a save writes (the file's own bytes when nothing changed).
    std::string SavedBytes(const Workbook& workbook);

    // Makes the file's bytes from the package's: an encrypted workbook's package goes back into
    // its compound file encrypted. `fileBytes` are the file's bytes as read.
    using FileWrapper = std::function<std::string(const std::string& packageBytes)>;
    void WrapFile(FileWrapper wrapper, std::string fileBytes) {
        wrapper_ = std::move(wrapper);
        fileBytes_ = std::move(fileBytes);
    }

  private:
    std::uint32_t FormatIdOf(std::uint32_t style) const;
    std::uint32_t StyleCount() const;
    bool Unchanged(const Workbook& workbook) const;

    const std::string& UnchangedFileBytes() const;

    XlsxDocument doc_;
    FileWrapper wrapper_;    // none: the file is the package
    std::string fileBytes_;  // with a wrapper: the file's bytes as read or last saved
    // Where the written texts go in the shared strings table; kept across saves.
    SharedStringIndexer strings_;
};

}  // namespace spreadsheet::xlsx
