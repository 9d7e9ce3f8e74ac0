// The sheet's cell store: whatever order a file or a run puts cells in, a lookup finds the last
// value put at each place, and the cells come out in row order; and the workbook's texts.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "spreadsheet/model/StringPool.h"
#include "spreadsheet/model/Worksheet.h"

namespace {

using spreadsheet::Cell;
using spreadsheet::CellRef;
using spreadsheet::CellType;
using spreadsheet::SheetVisibility;
using spreadsheet::Worksheet;

Cell Number(double value) {
    Cell c;
    c.type = CellType::Number;
    c.number = value;
    return c;
}

// (row, column, value) in the order the sheet gives them.
std::vector<std::tuple<int, int, double>> Contents(const Worksheet& ws) {
    std::vector<std::tuple<int, int, double>> out;
    ws.ForEachCell(
        [&](CellRef at, const Cell& c) { out.emplace_back(at.row, at.column, c.number); });
    return out;
}

TEST(WorksheetTest, LoadsInAnyOrderAndTheLastValueAtAPlaceStays) {
    struct Case {
        const char* what;
        std::vector<std::tuple<int, int, double>> loads;
        std::vector<std::tuple<int, int, double>> expected;
    };
    const Case cases[] = {
        {"in order", {{1, 1, 1}, {1, 2, 2}, {2, 1, 3}}, {{1, 1, 1}, {1, 2, 2}, {2, 1, 3}}},
        {"columns backwards", {{1, 3, 3}, {1, 2, 2}, {1, 1, 1}}, {{1, 1, 1}, {1, 2, 2}, {1, 3, 3}}},
        {"rows backwards, far apart",
         {{1048576, 16384, 9}, {65, 1, 2}, {64, 1, 1}},
         {{64, 1, 1}, {65, 1, 2}, {1048576, 16384, 9}}},
        {"a place loaded twice in order", {{1, 1, 1}, {1, 1, 5}}, {{1, 1, 5}}},
        {"a place loaded twice out of order",
         {{1, 5, 1}, {1, 2, 2}, {1, 5, 7}, {1, 2, 8}},
         {{1, 2, 8}, {1, 5, 7}}},
    };
    for (const Case& c : cases) {
        Worksheet ws(u"s", SheetVisibility::Visible);
        for (const auto& [row, column, value] : c.loads)
            ws.Load(row, column, Number(value));
        EXPECT_EQ(Contents(ws), c.expected) << c.what;
        EXPECT_EQ(ws.cellCount(), c.expected.size()) << c.what;
        for (const auto& [row, column, value] : c.expected) {
            const Cell* found = ws.Find(row, column);
            ASSERT_NE(found, nullptr) << c.what;
            EXPECT_EQ(found->number, value) << c.what;
        }
        EXPECT_EQ(ws.Find(2, 3), nullptr) << c.what;
        EXPECT_FALSE(ws.modified()) << c.what;
    }
}

TEST(WorksheetTest, WritingAmongLoadedCellsKeepsThemAndRecordsEachWrittenPlaceOnce) {
    Worksheet ws(u"s", SheetVisibility::Visible);
    ws.Load(3, 4, Number(34));
    ws.Load(3, 1, Number(31));  // out of order: the row is sorted on the next lookup
    Cell& fresh = ws.Write(3, 2, 7);
    EXPECT_EQ(fresh.style, 7u);  // a new cell takes the style it is given
    fresh.number = 32;
    ws.Write(3, 4, 9).number = 340;  // an existing cell keeps its own style
    ws.Write(3, 2, 0);
    EXPECT_EQ(ws.Find(3, 4)->style, 0u);
    EXPECT_EQ(Contents(ws),
              (std::vector<std::tuple<int, int, double>>{{3, 1, 31}, {3, 2, 32}, {3, 4, 340}}));
    EXPECT_EQ(ws.written(), (std::vector<CellRef>{{3, 2}, {3, 4}}));
}

}  // namespace

// The workbook's texts: a put finds the first of equal loaded texts (a file's string table may
// hold one twice), texts loaded after a put are found too, and every text stays found while
// the pool grows far past its first table.
TEST(StringPool, InternFindsTheFirstEqualTextAndAddsOnlyNewOnes) {
    spreadsheet::StringPool pool;
    pool.Append(u"甲");
    pool.Append(u"乙");
    pool.Append(u"甲");
    EXPECT_EQ(pool.Intern(u"甲"), 0u);
    EXPECT_EQ(pool.Intern(u"丙"), 3u);
    pool.Append(u"丁");
    pool.Append(u"丙");
    EXPECT_EQ(pool.Intern(u"丁"), 4u);
    EXPECT_EQ(pool.Intern(u"丙"), 3u);
    EXPECT_EQ(pool.Intern(u""), 6u);

    // Short texts live inside their strings and move as the pool grows; long ones do not.
    const auto textAt = [](int i) {
        return i % 2 ? u"长文本，放在字符串之外的存储里 " + std::u16string(1, char16_t(u'a' + i % 26))
                     : std::u16string(1, char16_t(0x4E00 + i));
    };
    std::set<std::u16string> distinct = {u"甲", u"乙", u"丙", u"丁", u""};
    std::vector<std::uint32_t> indexes;
    for (int i = 0; i < 20000; ++i) {
        indexes.push_back(pool.Intern(textAt(i)));
        distinct.insert(textAt(i));
    }
    for (int i = 0; i < 20000; ++i) {
        ASSERT_EQ(pool.Intern(textAt(i)), indexes[i]) << i;
        ASSERT_EQ(pool.at(indexes[i]), textAt(i));
    }
    EXPECT_EQ(pool.size(), distinct.size() + 2);  // the loaded 甲 and 丙 twice
}
