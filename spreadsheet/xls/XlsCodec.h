#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/model/WorkbookCodec.h"
#include "spreadsheet/xls/XlsContainer.h"
#include "spreadsheet/xls/XlsDocument.h"
#include "spreadsheet/xls/XlsWriter.h"

namespace spreadsheet::xls {

// The .xls side of a loaded workbook: styles (XF records) and everything else of the file, kept
// for a save that changes only the written cells.
class XlsCodec final : public WorkbookCodec {
  public:
    // `container` rebuilds the file around the workbook stream a save writes.
    XlsCodec(XlsDocument document, std::string fileBytes, XlsContainer container,
             const Workbook& workbook);

    // The file's bytes, its workbook stream and its container, for a workbook whose file was
    // read as it was used: a save (or a look at the saved stream) reads them first.
    struct WholeFile {
        std::string stream;
        std::string bytes;
        XlsContainer container;
    };
    using WholeFileReader = std::function<WholeFile()>;
    // `document` then holds the stream up to the end of its globals, of `streamSize` in all.
    void ReadWholeWhenSaved(WholeFileReader reader, std::size_t streamSize) {
        readWhole_ = std::move(reader);
        streamSize_ = streamSize;
    }

    const char* formatName() const override;
    CellLimits limits() const override { return {kMaxRows, kMaxColumns}; }
    NumberKind NumberKindOf(std::uint32_t style) const override;
    std::uint32_t StyleForNewCell(const Worksheet& sheet, std::int32_t row,
                                  std::int32_t column) const override;
    std::uint32_t DateStyleFor(std::uint32_t style, DateTimeKind kind) override;
    bool IsGeneralStyle(std::uint32_t style) const override;
    bool IsLockedStyle(std::uint32_t style) const override;
    std::string SaveRefusal(const Workbook& workbook) const override;
    void Save(const Workbook& workbook, util::Env& env) override;

    // The file's bytes as Save writes them.
    std::string SavedBytes(const Workbook& workbook) const;
    // The workbook stream as Save writes it.
    std::string SavedStream(const Workbook& workbook) const;

    const XlsDocument& document() const { return document_; }

  private:
    std::uint32_t FindOrAddDateStyle(std::uint32_t style, DateTimeKind kind);
    std::uint16_t FormatOf(std::uint32_t style) const;
    const std::string* XfBytes(std::uint32_t style) const;
    bool HasAddedStyles() const;
    // Reads the file whole when it was read as it was used.
    void ReadWhole() const;

    XlsDocument document_;
    std::string fileBytes_;
    XlsContainer container_;
    // DateStyleFor's answers: a merge asks once for every date it writes.
    std::map<std::pair<std::uint32_t, DateTimeKind>, std::uint32_t> dateStyles_;
    std::map<const Worksheet*, std::size_t> sheetOf_;  // model sheet to its SheetEntry
    std::vector<NumberKind> kinds_;                    // by XF index, added XFs included
    WholeFileReader readWhole_;
    std::size_t streamSize_ = 0;
    // The globals as first read, which the globals' records still point into.
    std::string globalsBytes_;
};

}  // namespace spreadsheet::xls
