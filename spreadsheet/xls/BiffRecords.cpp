#include "spreadsheet/xls/BiffRecords.h"

#include <cstdio>

#include "spreadsheet/SpreadsheetError.h"
#include "util/Tr.h"

namespace spreadsheet::xls {

std::string HexText(std::uint16_t value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04X", value);
    return buf;
}

bool IsFormulaRecord(std::uint16_t id) {
    return id == rec::kFormula || id == rec::kFormulaBiff3 || id == rec::kFormulaBiff4;
}

bool BelongsToCell(std::uint16_t id) {
    return id == rec::kString || id == rec::kStringBiff2 || id == rec::kSharedFormula ||
           id == rec::kArray || id == rec::kTable || id == rec::kContinue;
}

bool IsCellRecord(std::uint16_t id) {
    switch (id) {
        case rec::kBlank:
        case rec::kNumber:
        case rec::kLabel:
        case rec::kBoolErr:
        case rec::kRk:
        case rec::kMulRk:
        case rec::kMulBlank:
        case rec::kLabelSst:
        case rec::kRString:
        case rec::kBlankBiff2:
        case rec::kIntegerBiff2:
        case rec::kNumberBiff2:
        case rec::kLabelBiff2:
        case rec::kBoolErrBiff2:
            return true;
        default:
            return IsFormulaRecord(id);
    }
}

Record ReadRecordAt(std::string_view stream, std::size_t offset) {
    if (offset > stream.size() || stream.size() - offset < kRecordHeaderSize) {
        throw SpreadsheetError(
            util::Tr("xls",
                     "damaged workbook stream: record header at offset %1 runs past the "
                     "stream end")
                .Arg(offset));
    }
    Record r;
    r.id = GetU16(stream, offset);
    const std::size_t length = GetU16(stream, offset + 2);
    if (stream.size() - offset - kRecordHeaderSize < length) {
        throw SpreadsheetError(util::Tr("xls",
                                        "damaged workbook stream: record %1 at offset %2 claims %3 "
                                        "bytes, beyond the stream end")
                                   .Arg(HexText(r.id))
                                   .Arg(offset)
                                   .Arg(length));
    }
    r.offset = offset;
    r.data = stream.substr(offset + kRecordHeaderSize, length);
    return r;
}

namespace {

template <class OnRecord>
void WalkSubstream(std::string_view stream, std::size_t offset, OnRecord&& onRecord) {
    int depth = 0;
    std::size_t at = offset;
    bool first = true;
    for (;;) {
        if (at >= stream.size()) {
            throw SpreadsheetError(
                util::Tr("xls",
                         "damaged workbook stream: the substream at offset %1 has no "
                         "end-of-file record")
                    .Arg(offset));
        }
        const Record r = ReadRecordAt(stream, at);
        if (first && r.id != rec::kBof) {
            throw SpreadsheetError(
                util::Tr("xls", "damaged workbook stream: no beginning-of-file record at offset %1")
                    .Arg(offset));
        }
        first = false;
        if (r.id == rec::kBof)
            ++depth;
        onRecord(r, depth);
        at = r.end();
        if (r.id == rec::kEof && --depth == 0)
            break;
    }
}

}  // namespace

std::size_t SubstreamEnd(std::string_view stream, std::size_t offset) {
    std::size_t end = offset;
    WalkSubstream(stream, offset, [&](const Record& r, int) { end = r.end(); });
    return end;
}

std::vector<SubstreamRecord> ReadSubstream(std::string_view stream, std::size_t offset) {
    std::vector<SubstreamRecord> out;
    WalkSubstream(stream, offset, [&](const Record& r, int depth) { out.push_back({r, depth}); });
    return out;
}

void AppendRecord(std::string& out, std::uint16_t id, std::string_view data) {
    AppendU16(out, id);
    AppendU16(out, static_cast<std::uint16_t>(data.size()));
    out.append(data);
}

std::string RecordBytes(std::uint16_t id, std::string_view data) {
    std::string out;
    out.reserve(kRecordHeaderSize + data.size());
    AppendRecord(out, id, data);
    return out;
}

}  // namespace spreadsheet::xls
