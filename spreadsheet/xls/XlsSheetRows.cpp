#include "spreadsheet/xls/XlsSheetRows.h"

#include <algorithm>

#include "util/Tr.h"

namespace spreadsheet::xls {
namespace {

constexpr std::size_t kWindowBytes = std::size_t{1} << 20;

// The records of a stream from `at` on, read a window at a time.
class RecordWalker {
  public:
    RecordWalker(const cfb::StreamInFile& stream, std::uint64_t at, std::uint64_t limit)
        : stream_(stream), at_(at), limit_(std::min(limit, stream.size())) {}

    std::uint64_t at() const { return at_; }
    bool AtEnd() const { return at_ >= limit_; }
    // The record at at(); its data is valid until the next call. Throws SpreadsheetError when
    // it runs past the limit.
    Record Next() {
        std::string_view header = Bytes(kRecordHeaderSize);
        Record r;
        r.id = GetU16(header, 0);
        const std::uint16_t length = GetU16(header, 2);
        if (at_ + kRecordHeaderSize + length > limit_) {
            throw SpreadsheetError(util::Tr("xls",
                                            "damaged workbook stream: record %1 at offset %2 "
                                            "claims %3 bytes, beyond the stream end")
                                       .Arg(HexText(r.id))
                                       .Arg(at_)
                                       .Arg(length));
        }
        r.data = Bytes(kRecordHeaderSize + length).substr(kRecordHeaderSize);
        r.offset = static_cast<std::size_t>(at_);
        at_ += kRecordHeaderSize + length;
        return r;
    }

  private:
    // n bytes at at_, in the window (read again from at_ when they are not all in it).
    std::string_view Bytes(std::size_t n) {
        if (at_ + n > limit_) {
            throw SpreadsheetError(
                util::Tr("xls", "damaged workbook stream: a record header at offset %1 is cut off")
                    .Arg(at_));
        }
        if (at_ < windowStart_ || at_ + n > windowStart_ + window_.size()) {
            windowStart_ = at_;
            const std::uint64_t size = std::min<std::uint64_t>(kWindowBytes, limit_ - at_);
            stream_.Read(at_, static_cast<std::size_t>(size), window_);
        }
        return std::string_view(window_).substr(static_cast<std::size_t>(at_ - windowStart_), n);
    }

    const cfb::StreamInFile& stream_;
    std::uint64_t at_;
    std::uint64_t limit_;
    std::string window_;
    std::uint64_t windowStart_ = 0;
};

}  // namespace

std::string ReadGlobalsBytes(const cfb::StreamInFile& stream) {
    RecordWalker walker(stream, 0, stream.size());
    std::string out;
    while (!walker.AtEnd()) {
        const Record r = walker.Next();
        AppendRecord(out, r.id, r.data);
        if (r.id == rec::kEof)
            return out;
    }
    throw SpreadsheetError(
        util::Tr("xls", "damaged workbook stream: the workbook globals have no EOF record"));
}

SheetScan ScanSheet(const cfb::StreamInFile& stream, std::uint64_t start, std::uint64_t limit,
                    SheetEntry& sheet, Worksheet* ws, XlsDocument& doc, std::size_t pieceBytes) {
    SheetScan scan;
    RecordWalker walker(stream, start, limit);
    SubstreamDepth depth;
    SheetPiece piece;
    piece.start = start;
    for (bool first = true;; first = false) {
        if (walker.AtEnd()) {
            throw SpreadsheetError(
                util::Tr("xls",
                         "damaged workbook stream: the substream at offset %1 has no "
                         "end-of-file record")
                    .Arg(start));
        }
        const Record r = walker.Next();
        if (first && r.id != rec::kBof) {
            throw SpreadsheetError(
                util::Tr("xls", "damaged workbook stream: no beginning-of-file record at offset %1")
                    .Arg(start));
        }
        // A CONTINUE stays with the record it continues.
        if (r.offset - piece.start >= pieceBytes && r.id != rec::kContinue) {
            piece.end = r.offset;
            scan.pieces.push_back(piece);
            piece = SheetPiece{r.offset, 0, UINT32_MAX};
        }
        const int recordDepth = depth.Take(r.id);
        if (recordDepth != 1)
            continue;
        TakeSheetLayoutRecord(r, sheet, ws, doc);
        if (IsFormulaRecord(r.id))
            scan.sawFormula = true;
        // A cell record too short to say its row is read with the first rows, where its
        // damage shows.
        if (IsCellRecord(r.id))
            piece.firstRow =
                std::min<std::uint32_t>(piece.firstRow, r.data.size() >= 2 ? GetU16(r.data, 0) : 0);
        if (r.id == rec::kEof) {
            scan.end = walker.at();
            piece.end = scan.end;
            scan.pieces.push_back(piece);
            return scan;
        }
    }
}

XlsSheetRows::XlsSheetRows(std::string path, std::shared_ptr<const cfb::StreamInFile> stream,
                           std::vector<SheetPiece> pieces, Workbook& workbook, Worksheet& sheet,
                           SheetCellReader::Context context)
    : path_(std::move(path)),
      stream_(std::move(stream)),
      pieces_(std::move(pieces)),
      cells_(workbook, sheet, std::move(context), emptyText_) {
    firstRowFrom_.resize(pieces_.size() + 1, UINT32_MAX);
    for (std::size_t i = pieces_.size(); i-- > 0;)
        firstRowFrom_[i] = std::min(firstRowFrom_[i + 1], pieces_[i].firstRow);
}

std::int32_t XlsSheetRows::LoadThrough(Worksheet&, std::int32_t row) {
    if (!failure_.empty())
        throw SpreadsheetError(failure_);
    try {
        // Rows up to `row` are whole once no piece left holds one of them.
        while (next_ < pieces_.size() &&
               (row == kAllRows || firstRowFrom_[next_] < static_cast<std::uint32_t>(row)))
            ReadPiece(pieces_[next_++]);
    } catch (const SpreadsheetError& e) {
        failure_ = util::Tr("xls", "%1: %2").Arg(path_).Arg(e.what());
        throw SpreadsheetError(failure_);
    }
    if (next_ == pieces_.size()) {
        buffer_ = std::string();
        return kAllRows;
    }
    return static_cast<std::int32_t>(
        std::min<std::uint32_t>(firstRowFrom_[next_], static_cast<std::uint32_t>(kMaxRows)));
}

void XlsSheetRows::ReadPiece(const SheetPiece& piece) {
    stream_->Read(piece.start, static_cast<std::size_t>(piece.end - piece.start), buffer_);
    const std::string_view bytes(buffer_);
    for (std::size_t at = 0; at < bytes.size();) {
        Record r = ReadRecordAt(bytes, at);
        at = r.end();
        r.offset += static_cast<std::size_t>(piece.start);  // as reasons name it
        cells_.Take(r, depth_.Take(r.id), bytes.substr(at));
    }
}

}  // namespace spreadsheet::xls
