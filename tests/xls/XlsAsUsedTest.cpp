// A large .xls file read as it is used (through the file's random access, a piece of records at a
// time) gives the cells a whole read gives, whatever the order and form of its cell records, and
// saves as a file read whole saves.

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <variant>

#include "spreadsheet/cfb/CompoundFile.h"
#include "spreadsheet/xls/XlsCodec.h"
#include "spreadsheet/xls/XlsFormat.h"
#include "tests/xls/BiffBuilder.h"
#include "util/RandomAccessFiles.h"

namespace {

using namespace xlstest;
using spreadsheet::Cell;
using spreadsheet::CellRef;
using spreadsheet::CellType;
using spreadsheet::SpreadsheetError;
using spreadsheet::Workbook;

constexpr std::size_t kSmallPieces = 64;  // a piece of a record or two: every split is taken

// Builds an SST whose total and unique counts both equal the number of texts, followed by each
// text; in XlsFile's table LABELSST index 0 is 甲, 1 is 乙 and 2 is "long text".
std::string Sst(const std::vector<std::u16string>& texts) {
    std::string d = U32(static_cast<std::uint32_t>(texts.size())) +
                    U32(static_cast<std::uint32_t>(texts.size()));
    for (const auto& t : texts)
        d += UStr(t);
    return Rec(rec::kSst, d);
}

// An RK holding a whole number: shifting left by two and setting bit 1 marks it as an integer, and
// bit 0 stays clear so it is not divided by 100; 100 becomes 402.
std::string Rk(std::uint16_t row, std::uint16_t col, std::int32_t value) {
    return Rec(rec::kRk, CellHead(row, col, 15) + U32(static_cast<std::uint32_t>(value << 2 | 2)));
}

// Rows far below the cases' cells, so that the stream leaves the mini stream (4096 bytes).
std::vector<std::string> Filler() {
    // Four cells to a row: k / 4 gives rows 1000 to 1074 and k % 4 gives columns 0 to 3, so k = 5
    // puts 2.5 at row 1001, column 1.
    std::vector<std::string> out;
    for (std::uint16_t k = 0; k < 300; ++k)
        out.push_back(Number(static_cast<std::uint16_t>(1000 + k / 4), k % 4, k * 0.5));
    return out;
}

// The filler goes after the first sheet's own records, so a case's cells always come first in the
// stream, and sheets must hold at least one sheet. The compound file's only stream is "Workbook".
std::string XlsFile(const std::vector<SheetRecords>& sheets) {
    std::vector<std::string> globals = StandardXfs();
    globals.push_back(Sst({u"甲", u"乙", u"long text"}));
    std::vector<SheetRecords> padded = sheets;
    for (const auto& f : Filler())
        padded[0].records.push_back(f);
    spreadsheet::cfb::CompoundFile file;
    file.root().kind = spreadsheet::cfb::Entry::Kind::Storage;
    file.root().name = "Root Entry";
    return file.Serialize({{"Workbook", BuildStream(globals, padded)}});
}

// pieceBytes sets how much of the stream is read at a time: 64 by default, so records are split at
// every point.
std::unique_ptr<Workbook> AsUsed(const std::string& bytes, std::size_t pieceBytes = kSmallPieces) {
    return spreadsheet::xls::LoadXlsAsUsed("big.xls", util::RandomAccessFileInMemory(bytes),
                                           pieceBytes);
}

using Shown = std::tuple<int, std::uint32_t, std::variant<std::u16string, double, std::uint32_t>>;
// Texts are looked up in each workbook's string table, because two loads need not give a text the
// same payload index; booleans, errors and blanks compare by their raw payload.
Shown Show(const Workbook& wb, const Cell& c) {
    if (c.type == CellType::Text)
        return {static_cast<int>(c.type), c.style, std::u16string(wb.strings().at(c.payload))};
    if (c.type == CellType::Number)
        return {static_cast<int>(c.type), c.style, c.number};
    return {static_cast<int>(c.type), c.style, c.payload};
}
using Cells = std::map<std::tuple<int, int, int>, Shown>;
// Keying by sheet, row and column makes two workbooks compare equal whatever order ForEachCell
// visits their cells in.
Cells Every(const Workbook& wb) {
    Cells out;
    for (int s = 0; s < wb.worksheetCount(); ++s)
        wb.worksheet(s).ForEachCell([&](CellRef at, const Cell& c) {
            out.emplace(std::make_tuple(s, at.row, at.column), Show(wb, c));
        });
    return out;
}

struct ShapeCase {
    const char* name;
    std::vector<SheetRecords> sheets;
};

// A LABEL whose text goes on in a CONTINUE record (its characters restart with their flag).
std::string ContinuedLabel(std::uint16_t row, std::uint16_t col) {
    // The LABEL declares 10 one-byte characters but holds only four; the CONTINUE brings its own
    // flag byte and the other six, so the text must be joined 4 + 6 across the record boundary.
    return Rec(rec::kLabel, CellHead(row, col, 15) + U16(10) + U8(0) + "abcd") +
           Rec(rec::kContinue, U8(0) + "efghij");
}

TEST(XlsAsUsed, GivesTheCellsOfAWholeRead) {
    // INDEX and DBCELL carry only zero bytes, yet the cells must still come out as a whole read
    // gives them.
    const std::string index = Rec(rec::kIndex, std::string(16, '\0'));
    const std::string dbCell = Rec(rec::kDbCell, U32(0));
    // In the first case the MULRK gives row 0 the value 7 in column 1 and 9 in column 2, and the
    // MULBLANK gives row 1 blanks in columns 0 to 2. The third case writes BIFF row 5, column 0
    // twice, first 5 and then 55. The last case puts a NUMBER at 0,0 inside a BOF of type 0x0020
    // and its EOF.
    const ShapeCase cases[] = {
        {"row blocks with ROW, DBCELL and INDEX, MULRK, MULBLANK and LABELSST",
         {{u"S",
           {index, Dimensions(0, 4, 0, 4), RowRec(0, 0, 3), RowRec(1, 0, 3), LabelSst(0, 0, 0),
            Rec(rec::kMulRk,
                CellHead(0, 1, 15) + U32(7 << 2 | 2) + U16(15) + U32(9 << 2 | 2) + U16(2)),
            Rec(rec::kMulBlank, CellHead(1, 0, 15) + U16(15) + U16(15) + U16(2)), dbCell,
            RowRec(2, 0, 1), LabelSst(2, 0, 2), Number(3, 0, 2.5), dbCell}}}},
        {"texts that go on in CONTINUE records",
         {{u"S", {ContinuedLabel(0, 0), ContinuedLabel(1, 1), LabelSst(2, 0, 1)}}}},
        {"rows out of order, and a later record at the same place",
         {{u"S",
           {Number(5, 0, 5), Rk(1, 0, 1), Number(9, 2, 9), Rk(0, 0, 100), Number(5, 0, 55),
            Number(2, 1, 2), LabelSst(0, 1, 1)}}}},
        {"no INDEX, DBCELL or ROW records, and a second sheet",
         {{u"S", {Number(0, 0, 1), Number(1, 0, 2)}},
          {u"T",
           {LabelSst(0, 0, 0), Blank(3, 3),
            Rec(rec::kBoolErr, CellHead(4, 4, 15) + U8(7) + U8(1))}}}},
        {"an embedded chart substream between the cells",
         {{u"S",
           {Number(0, 0, 1),
            Rec(rec::kBof, U16(0x0600) + U16(0x0020) + U16(0) + U16(0) + U32(0) + U32(0)),
            Number(0, 0, 99), Rec(rec::kEof, ""), Number(1, 0, 2)}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = XlsFile(c.sheets);
        // The whole read is the reference, so no case has to spell out which of two records at one
        // place wins.
        auto whole = spreadsheet::xls::LoadXls("big.xls", bytes);
        auto asUsed = AsUsed(bytes);
        ASSERT_TRUE(asUsed);
        // Just after loading, before any Find, the sheet must still report that it is only partly
        // read.
        ASSERT_TRUE(asUsed->worksheet(0).partlyRead());
        const Cells expected = Every(*whole);
        // Each cell asked for alone, in the order of the rows, before the sheet is read whole.
        for (const auto& [at, shown] : expected) {
            const auto [sheet, row, column] = at;
            const Cell* cell = asUsed->worksheet(sheet).Find(row, column);
            ASSERT_NE(cell, nullptr) << row << "," << column;
            EXPECT_EQ(Show(*asUsed, *cell), shown) << row << "," << column;
        }
        // Every visits all the cells, which makes the reader read the rest of the sheet, filler
        // included.
        EXPECT_EQ(Every(*asUsed), expected);
    }
}

TEST(XlsAsUsed, ReadsOnlyTheRowsAskedFor) {
    std::vector<std::string> cells;
    for (std::uint16_t r = 0; r < 500; ++r)
        cells.push_back(Number(r, 0, r));
    auto wb = AsUsed(XlsFile({{u"S", cells}}), 1024);
    ASSERT_TRUE(wb);
    const auto& sheet = wb->worksheet(0);
    // Find counts from 1: (3, 1) is the first cell of the third row, which is BIFF row 2.
    ASSERT_NE(sheet.Find(3, 1), nullptr);
    EXPECT_GE(sheet.rowsReadThrough(), 3);
    // With 1024-byte pieces, reading must reach row 3 but stop far short of row 500.
    EXPECT_LT(sheet.rowsReadThrough(), 200);
    // cellCount covers the whole sheet: 500 case cells plus 300 filler cells make 800, and once it
    // has been asked the sheet is no longer partly read.
    EXPECT_EQ(sheet.cellCount(), 800u);
    EXPECT_FALSE(sheet.partlyRead());
}

TEST(XlsAsUsed, AWrittenAndSavedWorkbookSavesAsAWholeRead) {
    const std::string bytes = XlsFile({{u"S", {Number(0, 0, 1), LabelSst(1, 0, 0)}}});
    auto whole = spreadsheet::xls::LoadXls("big.xls", bytes);
    auto asUsed = AsUsed(bytes);
    ASSERT_TRUE(asUsed);
    using spreadsheet::xls::XlsCodec;
    const auto& unchanged = dynamic_cast<const XlsCodec&>(asUsed->codec());
    // An unchanged workbook read as used must save to exactly the input bytes.
    EXPECT_EQ(unchanged.SavedBytes(*asUsed), bytes);
    for (Workbook* wb : {whole.get(), asUsed.get()}) {
        Cell& c = wb->worksheet(0).Write(3, 2, 15);
        c.type = CellType::Number;
        c.number = 42;
    }
    const auto saved = [](const Workbook& wb) {
        return dynamic_cast<const XlsCodec&>(wb.codec()).SavedBytes(wb);
    };
    EXPECT_EQ(saved(*asUsed), saved(*whole));
}

TEST(XlsAsUsed, LeavesWhatItCannotReadAsUsedToAWholeRead) {
    const std::string formula = Rec(rec::kFormula, CellHead(0, 0, 15) + F64(30) + U16(0) + U32(0) +
                                                       U16(3) + U8(0x1E) + U16(30));
    const std::string withFormula = XlsFile({{u"S", {formula}}});
    // A FORMULA cell makes the as-used load decline the file and return null, leaving it to a
    // whole read.
    EXPECT_EQ(AsUsed(withFormula), nullptr);
    std::string cut = XlsFile({{u"S", {Number(0, 0, 1)}}});
    // Dropping the file's last 700 bytes must give null as well.
    cut.resize(cut.size() - 700);
    EXPECT_EQ(AsUsed(cut), nullptr);
}

TEST(XlsAsUsed, DamageShowsWhenItsRowsAreReached) {
    std::vector<std::string> cells{Number(0, 0, 1)};
    for (std::uint16_t r = 1; r < 200; ++r)
        cells.push_back(Number(r, 0, r));
    // BIFF row 300, which Find calls row 301, lies well past the first piece; row 1 can be read
    // cleanly before it.
    cells.push_back(Rec(rec::kNumber, CellHead(300, 0, 15)));  // too short for its number
    auto wb = AsUsed(XlsFile({{u"S", cells}}), 256);
    ASSERT_TRUE(wb);
    const auto& sheet = wb->worksheet(0);
    ASSERT_NE(sheet.Find(1, 1), nullptr);
    // Asking twice checks that the error comes back on a later Find too, and not only on the
    // first; row 400 lies past the damaged record.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            sheet.Find(400, 1);
            ADD_FAILURE() << "no error";
        } catch (const SpreadsheetError& e) {
            EXPECT_NE(std::string(e.what()).find("big.xls: damaged workbook stream"),
                      std::string::npos)
                << e.what();
        }
    }
}

// A file another program cuts short after it was opened.
class ShrinkingFile : public util::RandomAccessFile {
  public:
    // readable points at a count that the test lowers after opening, so it must outlive the file.
    explicit ShrinkingFile(std::string bytes, std::size_t* readable)
        : bytes_(std::move(bytes)), readable_(readable) {}
    // Size keeps reporting the full length, so the reader can learn of the cut only from short
    // reads.
    std::uint64_t Size() const override { return bytes_.size(); }
    // Reads stop at readable or the real end, whichever is smaller: with readable 2048, 100 bytes
    // asked for at offset 2000 return 48, and any read at 2048 or later returns 0.
    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
        const std::size_t end = std::min(*readable_, bytes_.size());
        if (offset >= end)
            return 0;
        const std::size_t n = std::min<std::size_t>(size, end - offset);
        bytes_.copy(buffer, n, offset);
        return n;
    }

  private:
    std::string bytes_;
    std::size_t* readable_;
};

TEST(XlsAsUsed, AFileCutShortAfterOpeningFailsWithAReason) {
    std::vector<std::string> cells;
    for (std::uint16_t r = 0; r < 400; ++r)
        cells.push_back(Number(r, 0, r));
    const std::string bytes = XlsFile({{u"S", cells}});
    std::size_t readable = bytes.size();
    auto wb = spreadsheet::xls::LoadXlsAsUsed(
        "big.xls", std::make_shared<ShrinkingFile>(bytes, &readable), 512);
    ASSERT_TRUE(wb);
    ASSERT_NE(wb->worksheet(0).Find(1, 1), nullptr);
    // Only the first 2048 bytes stay readable, so reaching row 300 needs bytes that are gone.
    readable = 2048;
    try {
        wb->worksheet(0).Find(300, 1);
        ADD_FAILURE() << "no error";
    } catch (const SpreadsheetError& e) {
        EXPECT_NE(std::string(e.what()).find("big.xls:"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("cut short"), std::string::npos) << e.what();
    }
    const auto& codec = dynamic_cast<const spreadsheet::xls::XlsCodec&>(wb->codec());
    // Once the file has been cut, saving must throw as well.
    EXPECT_THROW(codec.SavedBytes(*wb), SpreadsheetError);
}

}  // namespace
