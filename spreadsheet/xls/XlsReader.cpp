/*
 * Parses a BIFF5 or BIFF8 workbook stream into a Workbook and the XlsDocument that records where
 * its parts lie. StreamReader reads the globals first, one record at a time up to their EOF. Along
 * the way it collects formats, XFs, the SST and BOUNDSHEET places, then works out each sheet's
 * byte span from the sorted sheet starts. With the stream in memory it reads each sheet's cells at
 * once. Given a file stream read as used, it scans each sheet into pieces and gives each worksheet
 * a row supplier instead. In that mode a sheet that holds a formula ends the parse with an empty
 * result. Errors come out prefixed with the file's path.
 */
#include "spreadsheet/xls/XlsReader.h"

#include <algorithm>
#include <bit>

#include "spreadsheet/xls/BiffRecords.h"
#include "spreadsheet/xls/SheetCells.h"
#include "spreadsheet/xls/XlsSheetRows.h"
#include "util/Tr.h"

namespace spreadsheet::xls {
namespace {

// The stream holds what a sheet read as it is used cannot take (formulas): it is read whole.
struct ReadWholeInstead {};

// The version field of the first BOF. Any other value is refused.
constexpr std::uint16_t kBiff8Version = 0x0600;
constexpr std::uint16_t kBiff5Version = 0x0500;
// The first BOF's type must be this, or the stream does not start with globals.
constexpr std::uint16_t kBofGlobals = 0x0005;
constexpr std::size_t kBiff8XfSize = 20;
constexpr std::size_t kBiff5XfSize = 16;

// doc_ and workbook_ are filled by Run and then moved out, so each reader serves one parse.
class StreamReader {
  public:
    // doc_.stream owns the bytes, and the Records and string views taken from it point into it.
    StreamReader(const std::string& path, std::string stream, bool decrypted) : path_(path) {
        doc_.stream = std::move(stream);
        doc_.decrypted = decrypted;
        workbook_ = std::make_unique<Workbook>(path);
    }
    // `globals`: the stream up to the end of its globals; the sheets are read through `asUsed`.
    StreamReader(const std::string& path, std::string globals,
                 std::shared_ptr<const cfb::StreamInFile> asUsed, std::size_t pieceBytes)
        : StreamReader(path, std::move(globals), false) {
        asUsed_ = std::move(asUsed);
        asUsedPieceBytes_ = pieceBytes;
    }

    // The globals come first, because the sheet readers need the SST, the XFs and the sheet spans
    // they set up. pieces_ is filled only in as-used mode.
    ParsedWorkbookStream Run() {
        ReadGlobals();
        if (asUsed_) {
            for (auto& [ws, pieces] : pieces_)
                ws->SetRowSupplier(std::make_unique<XlsSheetRows>(path_, asUsed_, std::move(pieces),
                                                                  *workbook_, *ws, CellContext()));
        } else {
            for (auto& sheet : doc_.sheets)
                ReadSheet(sheet);
        }
        return {std::move(workbook_), std::move(doc_)};
    }

  private:
    bool biff8() const { return doc_.version == BiffVersion::Biff8; }
    std::string_view stream() const { return doc_.stream; }
    // In as-used mode, sheet offsets are checked against the whole stream's size, not against the
    // globals held in memory.
    std::size_t streamSize() const {
        return asUsed_ ? static_cast<std::size_t>(asUsed_->size()) : stream().size();
    }

    std::u16string StringAt(const Record& r, std::size_t at, bool length16) const {
        return text_.StringAt(r, at, length16);
    }

    void ReadGlobals() {
        // The BIFF2 to BIFF4 BOF ids are checked first, so those files get their own message.
        const Record first = ReadRecordAt(stream(), 0);
        if (first.id == rec::kBofBiff2 || first.id == rec::kBofBiff3 ||
            first.id == rec::kBofBiff4) {
            throw SpreadsheetError(
                util::Tr("xls", "%1: an Excel 2, 3 or 4 workbook (BIFF2-4) is not supported")
                    .Arg(path_));
        }
        if (first.id != rec::kBof) {
            throw SpreadsheetError(
                util::Tr("xls", "%1: the workbook stream does not start with a BOF record")
                    .Arg(path_));
        }
        NeedBytes(first, 4);
        const std::uint16_t version = GetU16(first.data, 0);
        const std::uint16_t type = GetU16(first.data, 2);
        if (version == kBiff8Version) {
            doc_.version = BiffVersion::Biff8;
            // BIFF8 strings are Unicode, so code page 1200 is set before any CODEPAGE record. The
            // record may replace the number, but it changes no decoder for BIFF8.
            doc_.codePage = 1200;
        } else if (version == kBiff5Version) {
            doc_.version = BiffVersion::Biff5;
            // BIFF5 strings are bytes. They are decoded with the code page once a CODEPAGE record
            // sets the decoder.
            text_.biff8 = false;
        } else {
            throw SpreadsheetError(util::Tr("xls", "%1: unsupported BIFF version %2")
                                       .Arg(path_)
                                       .Arg(HexText(version)));
        }
        if (type != kBofGlobals) {
            throw SpreadsheetError(
                util::Tr("xls", "%1: the workbook stream does not start with workbook globals")
                    .Arg(path_));
        }

        std::size_t at = 0;
        for (;;) {
            if (at >= stream().size()) {
                throw SpreadsheetError(util::Tr(
                    "xls", "damaged workbook stream: the workbook globals have no EOF record"));
            }
            const Record r = ReadRecordAt(stream(), at);
            at = r.end();
            // Every globals record is kept, with its place, and later records refer to these
            // places. The first BOF is kept as globals[0].
            const std::size_t index = doc_.globals.size();
            doc_.globals.push_back(r);
            // A BOF after the first one means a substream opened before the globals' EOF.
            if (index > 0 && r.id == rec::kBof)
                Damaged(r, "opens a substream inside the globals");
            if (r.id == rec::kEof)
                break;
            switch (r.id) {
                case rec::kFilePass:  // the loader decrypts the stream, keeping the record
                    // Accepted only when the caller has already decrypted the stream. Otherwise
                    // the file is refused as encrypted.
                    if (!doc_.decrypted)
                        throw SpreadsheetError(util::Tr("xls",
                                                        "%1: the workbook is encrypted "
                                                        "(password protected)")
                                                   .Arg(path_));
                    break;
                case rec::kCodePage:
                    NeedBytes(r, 2);
                    doc_.codePage = GetU16(r.data, 0);
                    if (!biff8())
                        text_.decoder = CodePageDecoder(doc_.codePage);
                    break;
                case rec::kDateMode:
                    NeedBytes(r, 2);
                    workbook_->setDate1904(GetU16(r.data, 0) == 1);
                    break;
                case rec::kFormat:
                    ReadFormat(r, index);
                    break;
                case rec::kXf:
                    ReadXf(r, index);
                    break;
                case rec::kBoundSheet:
                    // Only the place is kept here. The sheets are read after the loop, once all
                    // their starts are known.
                    boundSheets_.push_back(index);
                    break;
                case rec::kSst:
                    ReadSst(index);
                    break;
                case rec::kExtSst:
                    doc_.extSstRecord = index;
                    break;
                default:
                    break;
            }
        }
        // Each sheet must end before the next one starts: walking it stops there, so sheets
        // that claim the same records cost one walk, not one each.
        for (std::size_t index : boundSheets_) {
            const Record& r = doc_.globals[index];
            NeedBytes(r, 4);
            // The four bytes at 0 give the sheet's BOF offset in the stream.
            sheetStarts_.push_back(GetU32(r.data, 0));
        }
        // Kept sorted so that ReadBoundSheet can find the next start with upper_bound. Two equal
        // starts are refused.
        std::sort(sheetStarts_.begin(), sheetStarts_.end());
        if (std::adjacent_find(sheetStarts_.begin(), sheetStarts_.end()) != sheetStarts_.end())
            throw SpreadsheetError(
                util::Tr("xls", "damaged workbook stream: two sheets start at the same offset"));
        for (std::size_t index : boundSheets_)
            ReadBoundSheet(doc_.globals[index], index);
        // Runs after every sheet's end is known.
        CheckSubstreamsDoNotOverlap();
    }

    void ReadFormat(const Record& r, std::size_t index) {
        // BIFF8 needs the id plus a 16-bit length and a flags byte. BIFF5 needs the id plus a
        // length byte.
        NeedBytes(r, biff8() ? 5 : 3);
        const std::uint16_t id = GetU16(r.data, 0);
        doc_.formats.Define(id, StringAt(r, 2, biff8()));
        doc_.lastFormatRecord = index;
    }

    void ReadXf(const Record& r, std::size_t index) {
        NeedBytes(r, biff8() ? kBiff8XfSize : kBiff5XfSize);
        XfEntry xf;
        xf.formatId = GetU16(r.data, 2);
        // Bit 2 of the 16-bit field at 4 marks a style XF. The whole record is kept for later use.
        xf.isStyle = (GetU16(r.data, 4) & 0x0004) != 0;
        xf.bytes = std::string(r.data);
        doc_.xfs.push_back(std::move(xf));
        if (!doc_.firstXfRecord)
            doc_.firstXfRecord = index;
        doc_.lastXfRecord = index;
    }

    // The SST and the CONTINUE records after it, read as one run of data.
    void ReadSst(std::size_t index) {
        // Only BIFF8 has a shared string table. In BIFF5 the record is ignored.
        if (!biff8())
            return;
        doc_.sstRecord = index;
        const Record& sst = doc_.globals[index];
        NeedBytes(sst, 8);
        doc_.sstTotal = GetU32(sst.data, 0);
        const std::uint32_t unique = GetU32(sst.data, 4);
        // The first 8 bytes are the total and unique counts. The strings run on into the CONTINUE
        // records that follow.
        std::vector<std::string_view> segments{sst.data.substr(8)};
        std::size_t at = sst.end();
        std::size_t dataSize = sst.data.size();
        while (at < stream().size()) {
            const Record c = ReadRecordAt(stream(), at);
            if (c.id != rec::kContinue)
                break;
            segments.push_back(c.data);
            dataSize += c.data.size();
            at = c.end();
        }
        // Each string takes at least three bytes: a count never buys more memory than that.
        const std::size_t plausible = std::min<std::size_t>(unique, dataSize / 3 + 1);
        auto& pool = workbook_->strings();
        pool.reserve(plausible);
        doc_.sstFormatting.reserve(plausible);
        ContinuedReader in(std::move(segments));
        for (std::uint32_t i = 0; i < unique; ++i) {
            // Running out of data before the stated count means the table is damaged.
            if (in.AtEnd()) {
                throw SpreadsheetError(
                    util::Tr("xls",
                             "damaged workbook stream: the shared string table holds %1 of its "
                             "%2 strings")
                        .Arg(i)
                        .Arg(unique));
            }
            RichString s = ReadRichString(in);
            // The text goes into the workbook's pool. The rest of the rich string (its formatting)
            // stays in doc_.sstFormatting, at the same place.
            pool.Append(std::move(s.text));
            s.text.clear();
            doc_.sstFormatting.push_back(std::move(s));
        }
    }

    void ReadBoundSheet(const Record& r, std::size_t index) {
        NeedBytes(r, biff8() ? 8 : 7);
        SheetEntry sheet;
        sheet.boundSheetRecord = index;
        sheet.start = GetU32(r.data, 0);
        // State 1 is hidden and 2 very hidden. Any other value gives a visible sheet.
        const std::uint8_t state = GetU8(r.data, 4) & 0x03;
        sheet.type = GetU8(r.data, 5);
        const std::u16string name = StringAt(r, 6, false);
        if (sheet.start >= streamSize())
            Damaged(r, "points past the stream end");
        const auto next = std::upper_bound(sheetStarts_.begin(), sheetStarts_.end(), sheet.start);
        // The sheet may reach no further than the next sheet's start, or the stream's end for the
        // last sheet.
        const std::size_t limit = next == sheetStarts_.end() ? streamSize() : *next;
        if (!asUsed_)
            sheet.end = SubstreamEnd(stream().substr(0, limit), sheet.start);
        Worksheet* ws = nullptr;
        // Only type 0 (a worksheet) becomes a Worksheet. Other sheets keep worksheetIndex unset
        // and have no cells read.
        if (sheet.type == 0) {
            sheet.worksheetIndex = workbook_->worksheetCount();
            const SheetVisibility visibility = state == 1   ? SheetVisibility::Hidden
                                               : state == 2 ? SheetVisibility::VeryHidden
                                                            : SheetVisibility::Visible;
            ws = &workbook_->AddWorksheet(name, visibility);
        }
        if (asUsed_) {
            SheetScan scan =
                ScanSheet(*asUsed_, sheet.start, limit, sheet, ws, doc_, asUsedPieceBytes_);
            // Thrown out of the parse at once. ParseWorkbookStreamAsUsed then returns an empty
            // result.
            if (scan.sawFormula)
                throw ReadWholeInstead{};
            sheet.end = static_cast<std::size_t>(scan.end);
            if (ws)
                pieces_.emplace_back(ws, std::move(scan.pieces));
        }
        doc_.sheets.push_back(std::move(sheet));
    }

    void CheckSubstreamsDoNotOverlap() const {
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        // The globals span from 0 to the end of their EOF.
        spans.push_back({0, doc_.globals.back().end()});
        for (const auto& s : doc_.sheets)
            spans.push_back({s.start, s.end});
        std::sort(spans.begin(), spans.end());
        for (std::size_t i = 1; i < spans.size(); ++i) {
            // Spans are sorted by start, so comparing neighbours is enough. For example, globals
            // ending at 500 and a sheet starting at 480 give an error at offset 480.
            if (spans[i].first < spans[i - 1].second) {
                throw SpreadsheetError(
                    util::Tr("xls", "damaged workbook stream: sheets overlap at offset %1")
                        .Arg(spans[i].first));
            }
        }
    }

    void ReadSheet(SheetEntry& sheet) {
        Worksheet* ws =
            sheet.worksheetIndex >= 0 ? &workbook_->worksheet(sheet.worksheetIndex) : nullptr;
        std::optional<SheetCellReader> cells;
        if (ws)
            cells.emplace(*workbook_, *ws, CellContext(), emptyText_);
        SubstreamDepth depth;
        for (std::size_t at = sheet.start; at < sheet.end;) {
            const Record r = ReadRecordAt(stream(), at);
            at = r.end();
            // Substream depth 1 is the sheet's own records. Deeper ones are embedded substreams.
            const int recordDepth = depth.Take(r.id);
            if (recordDepth == 1)
                TakeSheetLayoutRecord(r, sheet, ws, doc_);
            if (cells)
                cells->Take(r, recordDepth, stream().substr(at, sheet.end - at));
        }
        // Sets hasFormulas when a sheet's cell reader reported a formula.
        if (cells && cells->sawFormula())
            doc_.hasFormulas = true;
    }

    SheetCellReader::Context CellContext() const {
        // The text reading, whether an SST was present, and how many SST entries exist, so that
        // cell readers can check string numbers.
        return {text_, doc_.sstRecord.has_value(), doc_.sstFormatting.size()};
    }

    std::string path_;
    std::shared_ptr<const cfb::StreamInFile> asUsed_;
    std::size_t asUsedPieceBytes_ = 0;
    // Filled only in as-used mode: each worksheet with the pieces ScanSheet found for it.
    std::vector<std::pair<Worksheet*, std::vector<SheetPiece>>> pieces_;
    XlsDocument doc_;
    std::unique_ptr<Workbook> workbook_;
    TextReading text_;
    std::vector<std::size_t> boundSheets_;
    std::vector<std::size_t> sheetStarts_;  // sorted
    std::optional<std::uint32_t> emptyText_;
};

}  // namespace

// Bit 1 chooses a signed 30-bit integer, shifted down by 2. Otherwise the high 30 bits are the top
// of a double whose low 32 bits are zero. Bit 0 then divides by 100. For example, 0x0E gives 3,
// 0x0F gives 0.03 and 0x3FF00000 gives 1.0.
double DecodeRk(std::uint32_t rk) {
    // The 30 high bits: a signed integer, or the high bits of a double.
    const double value = (rk & 0x02) ? static_cast<double>(static_cast<std::int32_t>(rk) >> 2)
                                     : std::bit_cast<double>(std::uint64_t{rk & 0xFFFFFFFCu} << 32);
    return (rk & 0x01) ? value / 100.0 : value;
}

namespace {

// Every reason names the file.
[[noreturn]] void RethrowNamingThe(const std::string& path, const SpreadsheetError& e) {
    // Messages made with the path (most of ReadGlobals') already start with "path:" and are
    // rethrown unchanged. All others get the prefix.
    const std::string what = e.what();
    if (what.rfind(path + ":", 0) == 0)
        throw e;
    throw SpreadsheetError(util::Tr("xls", "%1: %2").Arg(path).Arg(what));
}

}  // namespace

ParsedWorkbookStream ParseWorkbookStream(const std::string& path, std::string stream,
                                         bool decrypted) {
    // RethrowNamingThe never returns, so every path out of the catch is a throw.
    try {
        StreamReader reader(path, std::move(stream), decrypted);
        return reader.Run();
    } catch (const SpreadsheetError& e) {
        RethrowNamingThe(path, e);
    }
}

ParsedWorkbookStream ParseWorkbookStreamAsUsed(const std::string& path, std::string globals,
                                               std::shared_ptr<const cfb::StreamInFile> stream,
                                               std::size_t pieceBytes) {
    try {
        StreamReader reader(path, std::move(globals), std::move(stream), pieceBytes);
        return reader.Run();
    } catch (const ReadWholeInstead&) {
        return {};
    } catch (const SpreadsheetError& e) {
        RethrowNamingThe(path, e);
    }
}

}  // namespace spreadsheet::xls
