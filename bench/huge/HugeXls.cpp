/*
 * Builds a BIFF8 workbook stream as raw bytes and wraps it in a compound file. Globals writes the
 * workbook globals (code page, fonts, a date format, XF records, the one BOUNDSHEET and the shared
 * string table), Sheet writes the worksheet's records in blocks of 32 rows, and MakeHugeXls joins
 * the two. The BOUNDSHEET's offset field is left zero and patched once the globals' length is
 * known, and Sheet takes that same length as `at` so its INDEX entries become offsets within the
 * whole stream. Shared-string indexes are computed rather than looked up, so the order of the
 * sst.Add calls must match HeaderIndex, NameIndex and AddressIndex.
 */
#include "bench/huge/HugeXls.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include "spreadsheet/cfb/CompoundFile.h"
#include "spreadsheet/xls/BiffRecords.h"
#include "spreadsheet/xls/SstWriter.h"

namespace bench {
namespace {

namespace rec = spreadsheet::xls::rec;
using spreadsheet::xls::AppendF64;
using spreadsheet::xls::AppendRecord;
using spreadsheet::xls::AppendU16;
using spreadsheet::xls::AppendU32;
using spreadsheet::xls::AppendU8;
using spreadsheet::xls::PutU32At;

constexpr std::uint16_t kCodePage = 0x0042, kFont = 0x0031, kStyle = 0x0293;
// kGeneralXf and kDateXf are the positions of the two cell XFs that Globals writes after its 15
// style XFs, so the order of those Xf records must not change.
constexpr std::uint16_t kDateFormat = 164, kGeneralXf = 15, kDateXf = 16;
constexpr int kRowsPerBlock = 32;
// Columns 3 to 199 are whole numbers in one MULRK record and 200 to 255 are amounts: 197 and 56
// columns.
constexpr int kFirstWholeNumber = 3, kFirstAmount = 200;

std::string Bof(std::uint16_t kind) {
    std::string b;
    for (std::uint16_t v : {0x0600, static_cast<int>(kind), 0x0DBB, 0x07CC})
        AppendU16(b, v);
    AppendU32(b, 0);
    AppendU32(b, 6);
    return b;
}

std::string Xf(std::uint16_t format, bool styleXf) {
    std::string b;
    AppendU16(b, 0);
    AppendU16(b, format);
    AppendU16(b, styleXf ? 0xFFF5 : 0x0001);
    for (int v : {0x20, 0, 0, styleXf ? 0 : (format ? 0x04 : 0)})
        AppendU8(b, static_cast<std::uint8_t>(v));
    AppendU32(b, 0);
    AppendU32(b, 0);
    AppendU16(b, 0x20C0);
    return b;
}

void CellHead(std::string& b, int row, int column, std::uint16_t xf) {
    AppendU16(b, static_cast<std::uint16_t>(row));
    AppendU16(b, static_cast<std::uint16_t>(column));
    AppendU16(b, xf);
}

// Each byte is widened to one UTF-16 unit, so only ASCII input comes through unchanged; the
// Chinese text travels in the prefix.
std::u16string Text(const std::string& ascii, const std::u16string& prefix = u"") {
    std::u16string t = prefix;
    for (char c : ascii)
        t.push_back(static_cast<char16_t>(c));
    return t;
}

// The shared strings: 256 headers, then a name per row, then 97 addresses.
std::uint32_t HeaderIndex(int column) {
    return static_cast<std::uint32_t>(column);
}
std::uint32_t NameIndex(int row) {
    return kHugeXlsColumns + static_cast<std::uint32_t>(row - 1);
}
std::uint32_t AddressIndex(int row) {
    // Addresses follow the 256 headers and 65,535 names: row 1 gives 256 + 65535 + 1 = 65792, and
    // row % 97 keeps the index within the 97 address strings.
    return kHugeXlsColumns + (kHugeXlsRows - 1) + static_cast<std::uint32_t>(row % 97);
}

std::string Globals(std::size_t& boundSheetOffsetField) {
    std::string out;
    AppendRecord(out, rec::kBof, Bof(0x0005));
    std::string b;
    AppendU16(b, 1200);
    AppendRecord(out, kCodePage, b);
    for (int i = 0; i < 4; ++i) {
        b.clear();
        for (std::uint16_t v : {200, 0, 0x7FFF, 400, 0})
            AppendU16(b, v);
        AppendU32(b, 0x00860000);  // GB2312
        AppendU8(b, 2);
        AppendU8(b, 1);
        AppendU16(b, u'宋');
        AppendU16(b, u'体');
        AppendRecord(out, kFont, b);
    }
    b.clear();
    AppendU16(b, kDateFormat);
    AppendU16(b, 8);
    AppendU8(b, 0);
    b += "yyyy/m/d";
    AppendRecord(out, rec::kFormat, b);
    for (int i = 0; i < 15; ++i)
        AppendRecord(out, rec::kXf, Xf(0, true));
    AppendRecord(out, rec::kXf, Xf(0, false));
    AppendRecord(out, rec::kXf, Xf(kDateFormat, false));
    AppendRecord(out, kStyle, std::string("\x00\x80\x00\xFF", 4));
    b.clear();
    AppendU32(b, 0);  // the sheet's offset, set once known
    AppendU8(b, 0);
    AppendU8(b, 0);
    AppendU8(b, 2);
    AppendU8(b, 1);
    AppendU16(b, u'汇');
    AppendU16(b, u'总');
    // The body begins after the record's 4-byte type and length header, so the offset field sits
    // at the current size plus 4, taken before the record is appended.
    boundSheetOffsetField = out.size() + 4;
    AppendRecord(out, rec::kBoundSheet, b);
    const std::uint32_t count = AddressIndex(96) + 1;
    // Each header and name is used once and each row's address once more, so the total is 256 + 2
    // × 65535, while the unique count is AddressIndex(96) + 1 = 65888.
    spreadsheet::xls::SstWriter sst(out, kHugeXlsColumns + 2 * (kHugeXlsRows - 1), count);
    for (int c = 0; c < kHugeXlsColumns; ++c)
        sst.Add(Text(std::to_string(c + 1), u"列"));
    for (int r = 1; r < kHugeXlsRows; ++r)
        sst.Add(Text(std::to_string(r), u"员工"));
    for (int k = 0; k < 97; ++k)
        sst.Add(Text(std::to_string(k) + "号", u"北京市海淀区中关村大街"));
    spreadsheet::xls::AppendExtSst(out, sst.Finish());
    AppendRecord(out, rec::kEof, "");
    return out;
}

// One row's cell records.
void AppendCells(std::string& out, int r) {
    std::string b;
    auto label = [&](int column, std::uint32_t index) {
        b.clear();
        CellHead(b, r, column, kGeneralXf);
        AppendU32(b, index);
        AppendRecord(out, rec::kLabelSst, b);
    };
    if (r == 0) {
        for (int c = 0; c < kHugeXlsColumns; ++c)
            label(c, HeaderIndex(c));
        return;
    }
    label(0, NameIndex(r));
    label(1, AddressIndex(r));
    b.clear();
    CellHead(b, r, 2, kDateXf);
    // An RK with bit 1 set holds an integer in the upper 30 bits: row 5 gives serial 44567, stored
    // as 44567 << 2 | 2.
    AppendU32(b, static_cast<std::uint32_t>((44562 + r % 1000) << 2 | 2));
    AppendRecord(out, rec::kRk, b);
    b.clear();
    // The MULRK body is row, first column, then one XF and RK pair per column, closed by the last
    // column, 199.
    AppendU16(b, static_cast<std::uint16_t>(r));
    AppendU16(b, kFirstWholeNumber);
    for (int c = kFirstWholeNumber; c < kFirstAmount; ++c) {
        AppendU16(b, kGeneralXf);
        AppendU32(b, static_cast<std::uint32_t>(((r * 37 + c) % 10000) << 2 | 2));
    }
    AppendU16(b, kFirstAmount - 1);
    AppendRecord(out, rec::kMulRk, b);
    for (int c = kFirstAmount; c < kHugeXlsColumns; ++c) {
        b.clear();
        CellHead(b, r, c, kGeneralXf);
        AppendF64(b, r % 300 + c * 0.01 + 0.001);
        AppendRecord(out, rec::kNumber, b);
    }
}

std::string Sheet(std::size_t at) {
    std::string out;
    AppendRecord(out, rec::kBof, Bof(0x0010));
    const std::size_t index = out.size();
    std::string b;
    AppendU32(b, 0);
    AppendU32(b, 0);
    AppendU32(b, kHugeXlsRows);
    AppendU32(b, 0);
    // The fixed part is 16 bytes (reserved, first row, row limit, reserved), followed by one
    // DBCELL offset per block: 65536 / 32 = 2048 entries.
    b.append(4 * (kHugeXlsRows / kRowsPerBlock), '\0');  // the DBCELL positions, set below
    AppendRecord(out, rec::kIndex, b);
    b.clear();
    AppendU32(b, 0);
    AppendU32(b, kHugeXlsRows);
    AppendU16(b, 0);
    AppendU16(b, kHugeXlsColumns);
    AppendU16(b, 0);
    AppendRecord(out, rec::kDimensions, b);
    for (int block = 0; block < kHugeXlsRows / kRowsPerBlock; ++block) {
        const std::size_t firstRow = out.size();
        for (int k = 0; k < kRowsPerBlock; ++k) {
            b.clear();
            for (int v : {block * kRowsPerBlock + k, 0, kHugeXlsColumns, 0x00FF, 0, 0, 0x0100, 15})
                AppendU16(b, static_cast<std::uint16_t>(v));
            AppendRecord(out, rec::kRow, b);
        }
        std::vector<std::size_t> firstCells;
        for (int k = 0; k < kRowsPerBlock; ++k) {
            firstCells.push_back(out.size());
            AppendCells(out, block * kRowsPerBlock + k);
        }
        const std::size_t dbCell = out.size();
        b.clear();
        // The DBCELL begins with the distance back to the block's first ROW record, followed by
        // one 16-bit step per row between successive rows' first cell records.
        AppendU32(b, static_cast<std::uint32_t>(dbCell - firstRow));
        std::size_t previous = firstRow + 20;  // the end of the block's first ROW record
        for (std::size_t cell : firstCells) {
            AppendU16(b, static_cast<std::uint16_t>(cell - previous));
            previous = cell;
        }
        AppendRecord(out, rec::kDbCell, b);
        // The INDEX entry sits 4 + 16 bytes into its record. Adding `at` turns the DBCELL's
        // position within this sheet string into an offset from the start of the Workbook stream.
        PutU32At(out, index + 4 + 16 + 4 * static_cast<std::size_t>(block),
                 static_cast<std::uint32_t>(at + dbCell));
    }
    b.clear();
    for (std::uint16_t v : {0x06B6, 0, 0, 0x40, 0, 0, 0})
        AppendU16(b, v);
    AppendU32(b, 0);
    AppendRecord(out, rec::kWindow2, b);
    AppendRecord(out, rec::kEof, "");
    return out;
}

}  // namespace

void MakeHugeXls(const std::string& path) {
    std::size_t offsetField = 0;
    std::string stream = Globals(offsetField);
    // The sheet's BOF begins exactly where the globals end, so their length is the sheet's stream
    // offset.
    PutU32At(stream, offsetField, static_cast<std::uint32_t>(stream.size()));
    stream += Sheet(stream.size());
    spreadsheet::cfb::CompoundFile file;
    file.root().kind = spreadsheet::cfb::Entry::Kind::Storage;
    file.root().name = "Root Entry";
    const std::string bytes = file.Serialize({{"Workbook", std::move(stream)}});
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed write surfaces as an exception instead of leaving a silently truncated file.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

}  // namespace bench
