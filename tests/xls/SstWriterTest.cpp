// The shared-string table's split across CONTINUE records, checked at the record boundary.

#include <gtest/gtest.h>

#include "spreadsheet/xls/SstWriter.h"
#include "tests/xls/BiffBuilder.h"
#include "tests/xls/StrictSst.h"

namespace {

using namespace xlstest;

struct SstString {
    std::u16string text;
    std::string runs = {};
    std::string phonetic = {};
};

// The SST and CONTINUE records SstWriter makes of the strings.
std::vector<Record> WriteTable(const std::vector<SstString>& strings, std::string& out) {
    SstWriter sst(out, 7, static_cast<std::uint32_t>(strings.size()));
    for (const auto& s : strings)
        sst.Add(s.text, s.runs, s.phonetic);
    sst.Finish();
    std::vector<Record> records;
    for (std::size_t at = 0; at < out.size(); at = records.back().end())
        records.push_back(ReadRecordAt(out, at));
    return records;
}

// A strict reader takes every string back as it was added, no field split.
void ExpectStrictlyReadable(const std::vector<Record>& records,
                            const std::vector<SstString>& strings) {
    std::vector<std::string_view> data{records[0].data.substr(8)};
    for (std::size_t i = 1; i < records.size(); ++i)
        data.push_back(records[i].data);
    try {
        const auto back = StrictSstReader(data).ReadAll(static_cast<std::uint32_t>(strings.size()));
        for (std::size_t i = 0; i < strings.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(back[i].text, strings[i].text);
            EXPECT_EQ(back[i].runs, strings[i].runs);
            EXPECT_EQ(back[i].phonetic, strings[i].phonetic);
            // Only a part after the characters longer than a record may span records.
            if (strings[i].runs.size() + strings[i].phonetic.size() + 3 < kMaxRecordData) {
                EXPECT_FALSE(back[i].tailMoved);
            }
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
}

// Room for strings in the SST record itself: its data starts with two counts.
constexpr std::size_t kSstRoom = kMaxRecordData - 8;

TEST(SstWriter, SplitsStringsAcrossContinueRecordsOnlyWhereReadersExpect) {
    const std::string twoRuns = U16(0) + U16(1) + U16(3) + U16(2);
    const struct Case {
        const char* what;
        std::vector<SstString> strings;
        std::vector<std::size_t> recordSizes;
        std::string continueStartsWith;  // the last record's
    } cases[] = {
        {"8-bit characters go on after a compression flag",
         {{std::u16string(10000, u'a')}},
         {kMaxRecordData, 1 + 10000 - (kSstRoom - 3)},
         U8(0) + "aaa"},
        {"a UTF-16 character never splits, the flag says UTF-16 again",
         {{std::u16string(5000, u'中')}},
         {kMaxRecordData - 1, 1 + 2 * (5000 - (kSstRoom - 3) / 2)},
         U8(1) + Chars(u"中", true)},
        {"a string's header never splits",
         {{std::u16string(kSstRoom - 3 - 2, u'a')}, {u"b"}},
         {kMaxRecordData - 2, 4},
         U16(1) + U8(0) + "b"},
        {"formatting runs stay with the last characters, split off early",
         {{std::u16string(kSstRoom - 5 - 6, u'a'), twoRuns}},
         {kMaxRecordData - 7, 1 + 1 + 8},
         U8(0) + "a" + twoRuns},
        {"a string with a phonetic block that fits a record but not the rest starts a CONTINUE",
         {{std::u16string(kSstRoom - 3 - 10, u'a')}, {u"かな", {}, PhoneticBlock(u"カナ", 2)}},
         {kMaxRecordData - 10, 3 + 4 + 4 + 24},
         U16(2) + U8(0x05) + U32(24) + Chars(u"かな", true) + PhoneticBlock(u"カナ", 2)},
        {"a long string splits its characters early for its phonetic block",
         {{std::u16string(8209 + 8222, u'a'), {}, PhoneticBlock(u"エー", 2)}},
         {kMaxRecordData, 1 + 8221, 1 + 1 + 24},
         U8(0) + "a" + PhoneticBlock(u"エー", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        const auto records = WriteTable(c.strings, out);
        std::vector<std::size_t> sizes;
        for (const auto& r : records)
            sizes.push_back(r.data.size());
        EXPECT_EQ(sizes, c.recordSizes);
        ASSERT_GE(records.size(), 2u);
        EXPECT_EQ(records.back().id, rec::kContinue);
        EXPECT_EQ(records.back().data.substr(0, c.continueStartsWith.size()), c.continueStartsWith);
        ExpectStrictlyReadable(records, c.strings);
    }
}

TEST(SstWriter, ATableOfManyRecordsReadsBackWhole) {
    // Strings of every kind, long enough that boundaries fall inside texts, runs and phonetic
    // blocks; the reader gives each back as it was added.
    std::vector<SstString> strings;
    for (int i = 0; i < 400; ++i) {
        SstString s;
        s.text = std::u16string(static_cast<std::size_t>(37 * i % 301), i % 3 ? u'x' : u'字');
        if (i % 4 == 1)
            s.runs = U16(0) + U16(1) + U16(static_cast<std::uint16_t>(i)) + U16(2);
        if (i % 5 == 2)
            s.phonetic = PhoneticBlock(std::u16string(static_cast<std::size_t>(1 + i % 13), u'ア'),
                                       static_cast<std::uint16_t>(s.text.size()));
        strings.push_back(std::move(s));
    }
    // Parts after the characters longer than a record: they go on field by field.
    strings.push_back({u"x", {}, PhoneticBlock(std::u16string(5000, u'ア'), 1)});
    strings.push_back({std::u16string(300, u'y'), [] {
                           std::string runs;
                           for (std::uint16_t r = 0; r < 3000; ++r)
                               runs += U16(r % 300) + U16(r % 7);
                           return runs;
                       }()});
    strings.push_back({u"after them", U16(0) + U16(1), PhoneticBlock(u"ア", 10)});
    std::string out;
    const auto records = WriteTable(strings, out);
    ASSERT_GT(records.size(), 3u);
    EXPECT_EQ(records[0].id, rec::kSst);
    EXPECT_EQ(GetU32(records[0].data, 0), 7u);
    EXPECT_EQ(GetU32(records[0].data, 4), strings.size());
    std::vector<std::string_view> segments{records[0].data.substr(8)};
    for (std::size_t i = 1; i < records.size(); ++i) {
        EXPECT_EQ(records[i].id, rec::kContinue);
        EXPECT_LE(records[i].data.size(), kMaxRecordData);
        segments.push_back(records[i].data);
    }
    ContinuedReader in(segments);
    for (const auto& s : strings) {
        const RichString back = ReadRichString(in);
        ASSERT_EQ(back.text, s.text);
        ASSERT_EQ(back.runs, s.runs);
        ASSERT_EQ(back.phonetic, s.phonetic);
    }
    EXPECT_TRUE(in.AtEnd());
    ExpectStrictlyReadable(records, strings);
}

}  // namespace
