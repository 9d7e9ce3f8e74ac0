// A saved sheet is compressed as it is made: the same bytes as compressing its whole text at
// once, which zlib inflates back, in an archive the save copies itself and in one libzip
// writes.

#include <gtest/gtest.h>
#include <zlib.h>

#include "spreadsheet/SpreadsheetError.h"
#include "spreadsheet/xlsx/XlsxCodec.h"
#include "spreadsheet/xlsx/XlsxFormat.h"
#include "spreadsheet/zip/PartDeflater.h"
#include "spreadsheet/zip/ZipCopy.h"
#include "tests/xlsx/XlsxTestSupport.h"
#include "util/Coding.h"

namespace {

using namespace spreadsheet;
using namespace xlsxtest;

// The part's data when its whole text comes in one piece.
std::string DeflateAtOnce(const std::string& text) {
    zip::PartDeflater deflater;
    deflater.Append(text);
    return deflater.Finish().data;
}

std::uint32_t Crc(const std::string& text) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// Rows of markup, repetitive as a sheet is and varied enough to need several deflate blocks.
std::string SomeMarkup(int rows) {
    std::string text;
    for (int r = 1; r <= rows; ++r) {
        text += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 0; c < 6; ++c)
            text += "<c r=\"" + std::string(1, static_cast<char>('A' + c)) + std::to_string(r) +
                    "\"><v>" + std::to_string((r * 7919 + c * 104729) % 100003) + "</v></c>";
        text += "</row>";
    }
    return text;
}

TEST(XlsxPartDeflater, SameBytesWhicheverPiecesTheTextComesIn) {
    // Over the compressor's block of a megabyte, so that pieces straddle its blocks.
    const std::string text = SomeMarkup(20000);
    ASSERT_GT(text.size(), 1'200'000u);
    const std::string atOnce = DeflateAtOnce(text);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096},
                                    std::size_t{65536 + 3}, std::size_t{1024 * 1024 + 5}}) {
        SCOPED_TRACE(piece);
        zip::PartDeflater deflater;
        for (std::size_t at = 0; at < text.size(); at += piece)
            deflater.Append(std::string_view(text).substr(at, piece));
        const zip::DeflatedPart part = deflater.Finish();
        EXPECT_EQ(part.size, text.size());
        EXPECT_EQ(part.crc, Crc(text));
        EXPECT_TRUE(part.data == atOnce);
        EXPECT_TRUE(zip::InflatePart(part) == text);
    }
    const zip::DeflatedPart empty = zip::DeflatePart("");
    EXPECT_EQ(empty.data, DeflateAtOnce(""));
    EXPECT_EQ(zip::InflatePart(empty), "");
}

TEST(XlsxPartDeflater, RefusesDataThatDoesNotInflateToItsText) {
    const zip::DeflatedPart good = zip::DeflatePart(SomeMarkup(200));
    struct Case {
        const char* name;
        void (*damage)(zip::DeflatedPart&);
    };
    const Case cases[] = {
        {"cut short", [](zip::DeflatedPart& p) { p.data.resize(p.data.size() / 2); }},
        {"no data", [](zip::DeflatedPart& p) { p.data.clear(); }},
        {"more text than its size", [](zip::DeflatedPart& p) { --p.size; }},
        {"less text than its size", [](zip::DeflatedPart& p) { ++p.size; }},
        {"another checksum", [](zip::DeflatedPart& p) { p.crc ^= 1; }},
        {"not deflate data", [](zip::DeflatedPart& p) { p.data.assign(p.data.size(), '\xff'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zip::DeflatedPart part = good;
        c.damage(part);
        EXPECT_THROW(zip::InflatePart(part), SpreadsheetError);
    }
}

// Deflate data some writers leave without a last block (flushed, never finished): read whole,
// as libzip reads it, when its size and checksum hold, small (libzip) or large (igzip).
TEST(XlsxPartDeflater, DataWithoutALastBlockReadsWhole) {
    for (const int rows : {20, 20000}) {
        SCOPED_TRACE(rows);
        const std::string text = SomeMarkup(rows);
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        std::string data(deflateBound(&z, static_cast<uLong>(text.size())) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = static_cast<uInt>(text.size());
        z.next_out = reinterpret_cast<Bytef*>(data.data());
        z.avail_out = static_cast<uInt>(data.size());
        ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
        data.resize(z.total_out);
        deflateEnd(&z);
        zip::DeflatedPart part{data, Crc(text), text.size()};
        const std::string archive =
            zip::ZipPackage("fixture", EmptyZip()).Rewrite({{"part.xml", part}});
        EXPECT_TRUE(zip::ZipPackage("book.xlsx", archive).Read("part.xml") == text);
        part.crc ^= 1;
        const std::string damaged =
            zip::ZipPackage("fixture", EmptyZip()).Rewrite({{"part.xml", part}});
        EXPECT_THROW(zip::ZipPackage("book.xlsx", damaged).Read("part.xml"), SpreadsheetError);
    }
}

// The same archive with every central directory record in its zip64 form (sizes in the
// extended information field), which the save's own copy leaves to libzip.
std::string WithZip64Directory(const std::string& zip) {
    using util::AppendU16;
    using util::AppendU64;
    using util::GetU16;
    using util::GetU32;
    const std::size_t end = zip.size() - 22;  // the fixtures have no archive comment
    const std::size_t count = GetU16(zip, end + 10);
    std::size_t at = GetU32(zip, end + 16);
    std::string out = zip.substr(0, at), central;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t nameLength = GetU16(zip, at + 28);
        const std::size_t extraLength = GetU16(zip, at + 30);
        const std::size_t commentLength = GetU16(zip, at + 32);
        std::string record = zip.substr(at, 46 + nameLength);
        const std::uint32_t compressed = GetU32(zip, at + 20), size = GetU32(zip, at + 24);
        util::PutU32At(record, 20, 0xFFFFFFFF);
        util::PutU32At(record, 24, 0xFFFFFFFF);
        util::PutU16At(record, 30, static_cast<std::uint16_t>(extraLength + 20));
        AppendU16(record, 0x0001);
        AppendU16(record, 16);
        AppendU64(record, size);
        AppendU64(record, compressed);
        record += zip.substr(at + 46 + nameLength, extraLength + commentLength);
        central += record;
        at += 46 + nameLength + extraLength + commentLength;
    }
    const std::size_t cdOffset = out.size();
    out += central;
    std::string tail = zip.substr(end);
    util::PutU32At(tail, 12, static_cast<std::uint32_t>(central.size()));
    util::PutU32At(tail, 16, static_cast<std::uint32_t>(cdOffset));
    return out + tail;
}

// Where an entry's compressed data lies in an archive this save wrote (no extra fields).
std::string_view CompressedDataOf(std::string_view zip, const std::string& name) {
    const std::size_t header = zip.find(std::string("PK\x03\x04", 4));
    for (std::size_t at = header; at != std::string_view::npos;
         at = zip.find(std::string("PK\x03\x04", 4), at + 4)) {
        const std::size_t nameLength = util::GetU16(zip, at + 26);
        if (zip.substr(at + 30, nameLength) != name)
            continue;
        return zip.substr(at + 30 + nameLength + util::GetU16(zip, at + 28),
                          util::GetU32(zip, at + 18));
    }
    return {};
}

TEST(XlsxSave, ALargeSheetReadsBackFromEitherArchiveWriter) {
    constexpr int kRows = 4000, kColumns = 8;
    const std::string plain = MakePackage(OneSheetParts(
        SheetXml(R"(<dimension ref="A1:B2"/><sheetData><row r="1"><c r="A1"><v>1</v></c></row>)"
                 R"(<row r="2"><c r="B2"><v>2</v></c></row></sheetData>)")));
    const struct {
        const char* name;
        std::string package;
        bool copied;
    } cases[] = {
        {"an archive the save copies", plain, true},
        {"a zip64 directory: libzip writes it", WithZip64Directory(plain), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zip::RewriteByCopying(c.package, {}).has_value(), c.copied);
        auto wb = xlsx::LoadXlsx("large.xlsx", c.package);
        Worksheet& sheet = wb->worksheet(0);
        for (int r = 2; r <= kRows; ++r) {
            for (int col = 1; col <= kColumns; ++col) {
                Cell& cell = sheet.Write(r, col, 0);
                if (col % 4 == 0) {
                    cell.type = CellType::Text;
                    cell.payload =
                        wb->strings().Intern(u"行 " + util::Utf8ToUtf16(std::to_string(r % 97)));
                } else {
                    cell.type = CellType::Number;
                    cell.number = r * 100.0 + col + 0.5;
                }
            }
        }
        const std::string saved = static_cast<xlsx::XlsxCodec&>(wb->codec()).SavedBytes(*wb);
        const std::string sheetText = PartsOf(saved).at("xl/worksheets/sheet1.xml");
        ASSERT_GT(sheetText.size(), 1'000'000u);
        EXPECT_NE(sheetText.find(R"(<dimension ref="A1:H4000"/>)"), std::string::npos);
        if (c.copied) {
            EXPECT_TRUE(CompressedDataOf(saved, "xl/worksheets/sheet1.xml") ==
                        DeflateAtOnce(sheetText));
        }

        const auto again = xlsx::LoadXlsx("again.xlsx", saved);
        const Worksheet& read = again->worksheet(0);
        EXPECT_EQ(read.Find(1, 1)->number, 1);
        for (int r = 2; r <= kRows; ++r) {
            for (int col = 1; col <= kColumns; ++col) {
                const Cell* cell = read.Find(r, col);
                ASSERT_NE(cell, nullptr) << r << "," << col;
                if (col % 4 == 0)
                    ASSERT_EQ(TextAt(*again, 0, r, col), "行 " + std::to_string(r % 97));
                else
                    ASSERT_EQ(cell->number, r * 100.0 + col + 0.5) << r << "," << col;
            }
        }
    }
}

}  // namespace
