// Sheet protection in BIFF: the PROTECT record of a sheet substream and the locked bit of each
// XF, which decide where the application refuses a value; a save keeps both.

#include <gtest/gtest.h>

#include "spreadsheet/xls/XlsReader.h"
#include "tests/xls/BiffBuilder.h"
#include "tests/xls/XlsTestSupport.h"

namespace {

using namespace xlstest;
using spreadsheet::DateTimeKind;

// A cell XF whose protection field clears fLocked (offset 4, bit 0).
std::string UnlockedXf() {
    std::string data = XfData(0, false);
    data[4] = '\0';
    data[5] = '\0';
    return Rec(rec::kXf, data);
}

std::string Protect(std::uint16_t locked) {
    return Rec(rec::kProtect, U16(locked));
}

TEST(XlsProtection, ThePROTECTRecordAndTheXfLockedBitDecide) {
    auto g = StandardXfs();
    g.push_back(UnlockedXf());  // XF 16
    // A chart embedded in the sheet has its own PROTECT, which is not the sheet's.
    const std::string chart = Rec(rec::kBof, U16(0x0600) + U16(0x0020) + std::string(12, '\0')) +
                              Protect(1) + Rec(rec::kEof, "");
    const std::string stream =
        BuildStream(g, {{u"Locked", {Protect(1), Number(0, 0, 1), Number(1, 0, 2, 16)}},
                        {u"Open", {Protect(0)}},
                        {u"Plain", {chart, Number(0, 0, 3)}}});
    auto loaded = LoadStream(stream);
    const auto& wb = *loaded.workbook;
    EXPECT_TRUE(wb.worksheet(0).protectedContents());
    EXPECT_FALSE(wb.worksheet(1).protectedContents());
    EXPECT_FALSE(wb.worksheet(2).protectedContents());

    const auto& codec = *loaded.codec;
    EXPECT_TRUE(codec.IsLockedStyle(15));
    EXPECT_FALSE(codec.IsLockedStyle(16));
    EXPECT_TRUE(codec.IsLockedStyle(4000));  // no such XF: the default, locked
    // A date format added for an unlocked cell stays unlocked.
    const std::uint32_t dated = loaded.codec->DateStyleFor(16, DateTimeKind::Date);
    EXPECT_GE(dated, 17u);
    EXPECT_FALSE(codec.IsLockedStyle(dated));
}

TEST(XlsProtection, ASaveKeepsTheSheetProtected) {
    auto g = StandardXfs();
    g.push_back(UnlockedXf());
    auto loaded = LoadStream(
        BuildStream(g, {{u"Locked", {Protect(1), Number(0, 0, 1), Number(1, 0, 2, 16)}}}));
    auto& wb = *loaded.workbook;
    spreadsheet::Cell& cell = wb.worksheet(0).Write(2, 1, 0);
    cell.type = spreadsheet::CellType::Number;
    cell.number = 7;
    const auto again = LoadStream(loaded.codec->SavedStream(wb));
    EXPECT_TRUE(again.workbook->worksheet(0).protectedContents());
    EXPECT_EQ(again.workbook->worksheet(0).Find(2, 1)->number, 7);
    EXPECT_FALSE(again.codec->IsLockedStyle(again.workbook->worksheet(0).Find(2, 1)->style));
}

}  // namespace
