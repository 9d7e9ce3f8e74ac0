// The sheet's cell store: whatever order a file or a run puts cells in, a lookup finds the last
// value put at each place, and the cells come out in row order; and the workbook's texts.
#include <gtest/gtest.h>

#include <algorithm>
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

// A lookup takes a cell at its distance from the row's first when the row's columns run without
// gaps; rows with gaps, or starting further right, must still find each cell and none between.
TEST(WorksheetTest, FindsEveryCellOfARowWithOrWithoutGapsAndNoneBetween) {
    const std::vector<std::vector<int>> rows = {
        {1, 2, 3, 4}, {3, 4, 5}, {2, 5, 6}, {1, 3, 4, 9}, {7}, {1, 16384},
    };
    for (const std::vector<int>& columns : rows) {
        Worksheet ws(u"s", SheetVisibility::Visible);
        for (int column : columns)
            ws.Load(1, column, Number(column));
        for (int column = 1; column <= 20; ++column) {
            const bool held = std::find(columns.begin(), columns.end(), column) != columns.end();
            const Cell* found = ws.Find(1, column);
            ASSERT_EQ(found != nullptr, held) << "column " << column;
            if (held) {
                EXPECT_EQ(found->number, column);
            }
        }
        // A write between or past the cells lands in its place.
        ws.Write(1, 8, 0).number = 80;
        EXPECT_EQ(ws.Find(1, 8)->number, 80);
        for (int column : columns)
            EXPECT_EQ(ws.Find(1, column)->number, column == 8 ? 80 : column);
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

TEST(WorksheetTest, WrittenPlacesComeInTheOrderFirstWritten) {
    // The sheet keeps runs of places written left to right in a row; any other order must
    // come back as it was written.
    const struct {
        const char* what;
        std::vector<CellRef> writes;
        std::vector<CellRef> written;
    } cases[] = {
        {"rows left to right",
         {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}},
         {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}}},
        {"a gap, then leftwards",
         {{5, 2}, {5, 4}, {5, 3}, {5, 1}},
         {{5, 2}, {5, 4}, {5, 3}, {5, 1}}},
        {"places written again are listed once",
         {{1, 1}, {1, 2}, {1, 1}, {1, 3}, {1, 2}},
         {{1, 1}, {1, 2}, {1, 3}}},
        {"a row resumed after another",
         {{3, 1}, {4, 1}, {3, 2}, {4, 2}},
         {{3, 1}, {4, 1}, {3, 2}, {4, 2}}},
        {"down a column", {{1, 7}, {2, 7}, {3, 7}}, {{1, 7}, {2, 7}, {3, 7}}},
    };
    for (const auto& c : cases) {
        Worksheet ws(u"s", SheetVisibility::Visible);
        for (const CellRef& at : c.writes)
            ws.Write(at.row, at.column, 0);
        EXPECT_EQ(ws.written(), c.written) << c.what;
        EXPECT_EQ(ws.writtenCount(), c.written.size()) << c.what;
        EXPECT_TRUE(ws.modified()) << c.what;
    }
}

TEST(WorksheetTest, RowsFromAGivenRowOnComeInRowOrderAcrossPages) {
    // Rows are kept 64 to a page: these sit at page edges, in a later page, and past a page
    // that never held a row.
    Worksheet ws(u"s", SheetVisibility::Visible);
    for (const int row : {200, 1, 64, 65, 63, 128})
        ws.Load(row, 2, Number(row));
    ws.Load(64, 1, Number(-64));  // out of order: the row comes sorted
    const struct {
        int first;
        std::vector<int> rows;
    } cases[] = {
        {-5, {1, 63, 64, 65, 128, 200}},
        {1, {1, 63, 64, 65, 128, 200}},
        {2, {63, 64, 65, 128, 200}},
        {64, {64, 65, 128, 200}},
        {65, {65, 128, 200}},
        {129, {200}},
        {200, {200}},
        {201, {}},
        {100000, {}},
    };
    for (const auto& c : cases) {
        std::vector<int> rows;
        ws.ForEachRowFrom(c.first, [&](std::int32_t row, Worksheet::RowCells cells) {
            rows.push_back(row);
            ASSERT_FALSE(cells.empty());
            EXPECT_EQ(cells.back().number, row);
            if (row == 64) {
                ASSERT_EQ(cells.size(), 2u);
                EXPECT_EQ(cells[0].column, 1);
            }
        });
        EXPECT_EQ(rows, c.rows) << "from " << c.first;
    }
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

    // Short texts and long ones, found again however far the pool grows.
    const auto textAt = [](int i) {
        return i % 2
                   ? u"长文本，放在字符串之外的存储里 " + std::u16string(1, char16_t(u'a' + i % 26))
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

    // Texts loaded after the table has grown are found too, and a loaded copy of a text the
    // table holds never takes its place, however often the table grows again.
    const std::uint32_t copy = pool.Append(textAt(7));
    const std::uint32_t loaded = pool.Append(u"后来载入的文本");
    for (int i = 20000; i < 70000; ++i)
        pool.Intern(textAt(i) + u"+");
    EXPECT_EQ(pool.Intern(textAt(7)), indexes[7]);
    EXPECT_NE(pool.Intern(textAt(7)), copy);
    EXPECT_EQ(pool.Intern(u"后来载入的文本"), loaded);
}

// A text read from the pool stays valid and unchanged while texts of every length are added
// after it: short ones, ones longer than a quarter of a block and than a whole block, empty.
TEST(StringPool, TextsStayWhereTheyAreAsThePoolGrows) {
    spreadsheet::StringPool pool;
    const auto textOf = [](int i) {
        static const std::size_t lengths[] = {0, 1, 7, 20, 9000, 40000, 3};
        const std::size_t n = lengths[static_cast<std::size_t>(i) % std::size(lengths)];
        return std::u16string(n, char16_t(u'a' + i % 26));
    };
    std::vector<std::u16string_view> early;
    for (int i = 0; i < 14; ++i)
        early.push_back(pool.at(pool.Append(textOf(i))));
    for (int i = 14; i < 3000; ++i)
        ASSERT_EQ(pool.at(i % 2 ? pool.Append(textOf(i)) : pool.Intern(textOf(i) + u"!")),
                  i % 2 ? textOf(i) : textOf(i) + u"!")
            << i;
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(early[static_cast<std::size_t>(i)], textOf(i)) << i;
}
