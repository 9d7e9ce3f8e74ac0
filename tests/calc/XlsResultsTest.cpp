// A formula cell's .xls records with a calculated result: the result field for each kind of
// value, a text in a STRING record (in CONTINUE records when long), and the rest of the cell's
// records (its tokens, its SHRFMLA) as they were.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "spreadsheet/xls/BiffRecords.h"
#include "spreadsheet/xls/FormulaResults.h"

namespace {

using namespace spreadsheet;
using namespace spreadsheet::xls;

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

struct Rec {
    std::uint16_t id;
    std::string data;
};

std::vector<Rec> Split(std::string_view bytes) {
    std::vector<Rec> recs;
    while (bytes.size() >= kRecordHeaderSize) {
        const std::size_t size = GetU16(bytes, 2);
        recs.push_back({GetU16(bytes, 0), std::string(bytes.substr(kRecordHeaderSize, size))});
        bytes.remove_prefix(kRecordHeaderSize + size);
    }
    return recs;
}

// B3 holding a shared formula with a stored text result "old": FORMULA, SHRFMLA, STRING.
std::string StoredCell() {
    std::string formula = Bytes({2, 0, 1, 0, 15, 0});  // row 2, column 1, XF 15
    formula += Bytes({0, 0, 0, 0, 0, 0, 0xFF, 0xFF});  // a text result
    formula += Bytes({0x08, 0, 0, 0, 0, 0, 5, 0});     // shared, chain, 5 token bytes
    formula += Bytes({0x01, 2, 0, 1, 0});              // ptgExp B3
    const std::string shared = Bytes({2, 0, 4, 0, 1, 1, 0, 2, 3, 0, 0x44, 0, 0xC0, 0});
    std::string out = RecordBytes(rec::kFormula, formula);
    out += RecordBytes(rec::kSharedFormula, shared);
    out += RecordBytes(rec::kString, Bytes({3, 0, 0, 'o', 'l', 'd'}));
    return out;
}

Cell Result(CellType type, double number = 0, std::uint32_t payload = 0) {
    Cell cell;
    cell.type = type;
    cell.number = number;
    cell.payload = payload;
    cell.formula = true;
    return cell;
}

std::string NumberField(double value) {
    std::string field;
    AppendF64(field, value);
    return field;
}

TEST(XlsFormulaResults, EachKindOfResultGoesIntoTheFormulaRecord) {
    struct Case {
        const char* what;
        Cell result;
        std::u16string text;
        std::string field;   // the 8 result bytes of FORMULA
        std::string string;  // the STRING record's data, empty for none
    };
    const Case cases[] = {
        {"number", Result(CellType::Number, 6), u"", NumberField(6), ""},
        {"empty cell read as 0", Result(CellType::Empty), u"", NumberField(0), ""},
        {"text", Result(CellType::Text), u"over", Bytes({0, 0, 0, 0, 0, 0, 0xFF, 0xFF}),
         Bytes({4, 0, 0, 'o', 'v', 'e', 'r'})},
        {"text beyond Latin-1", Result(CellType::Text), u"合计",
         Bytes({0, 0, 0, 0, 0, 0, 0xFF, 0xFF}), Bytes({2, 0, 1, 0x08, 0x54, 0xA1, 0x8B})},
        {"empty text", Result(CellType::Text), u"", Bytes({3, 0, 0, 0, 0, 0, 0xFF, 0xFF}), ""},
        {"true", Result(CellType::Boolean, 0, 1), u"", Bytes({1, 0, 1, 0, 0, 0, 0xFF, 0xFF}), ""},
        {"false", Result(CellType::Boolean, 0, 0), u"", Bytes({1, 0, 0, 0, 0, 0, 0xFF, 0xFF}), ""},
        {"#DIV/0!", Result(CellType::Error, 0, 0x07), u"", Bytes({2, 0, 7, 0, 0, 0, 0xFF, 0xFF}),
         ""},
        {"no number", Result(CellType::Number, std::nan("")), u"",
         Bytes({2, 0, 0x24, 0, 0, 0, 0xFF, 0xFF}), ""},
        {"a text longer than a cell holds", Result(CellType::Text),
         std::u16string(kMaxCellTextLength + 1, u'x'), Bytes({2, 0, 0x0F, 0, 0, 0, 0xFF, 0xFF}),
         ""},
    };
    const std::string stored = StoredCell();
    const std::vector<Rec> before = Split(stored);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Rec> after = Split(FormulaRecordsWithResult(stored, c.result, c.text));
        ASSERT_EQ(after.size(), c.string.empty() ? 2u : 3u);
        ASSERT_EQ(after[0].id, rec::kFormula);
        EXPECT_EQ(after[0].data.substr(6, 8), c.field);
        // Position, XF, flags and tokens as they were; the shared formula kept.
        EXPECT_EQ(after[0].data.substr(0, 6), before[0].data.substr(0, 6));
        EXPECT_EQ(after[0].data.substr(14), before[0].data.substr(14));
        EXPECT_EQ(after[1].id, rec::kSharedFormula);
        EXPECT_EQ(after[1].data, before[1].data);
        if (!c.string.empty()) {
            EXPECT_EQ(after[2].id, rec::kString);
            EXPECT_EQ(after[2].data, c.string);
        }
    }
}

// 10000 Chinese characters take 20000 bytes: a STRING and CONTINUE records, each of those
// with its own compression byte, no record over the BIFF8 limit.
TEST(XlsFormulaResults, ALongTextGoesOnInContinueRecords) {
    const std::u16string text(10000, u'合');
    const std::vector<Rec> after =
        Split(FormulaRecordsWithResult(StoredCell(), Result(CellType::Text), text));
    ASSERT_GE(after.size(), 4u);
    ASSERT_EQ(after[2].id, rec::kString);
    EXPECT_EQ(GetU16(after[2].data, 0), 10000);
    std::size_t characterBytes = after[2].data.size() - 3;
    for (std::size_t i = 3; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].id, rec::kContinue);
        EXPECT_EQ(after[i].data.substr(0, 1), Bytes({1}));
        characterBytes += after[i].data.size() - 1;
    }
    for (const Rec& r : after)
        EXPECT_LE(r.data.size(), kMaxRecordData);
    EXPECT_EQ(characterBytes, 20000u);
}

// A cell whose old text went on in CONTINUE records loses all of them.
TEST(XlsFormulaResults, TheOldTextGoesWithItsContinueRecords) {
    std::string stored = StoredCell();
    stored += RecordBytes(rec::kContinue, Bytes({0, 'e', 'r'}));
    const std::vector<Rec> after =
        Split(FormulaRecordsWithResult(stored, Result(CellType::Number, 1), u""));
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].id, rec::kSharedFormula);
}

}  // namespace
