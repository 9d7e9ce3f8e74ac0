// The workbook's texts: each text written takes one index, found again by its text whatever
// was loaded before it and however large the pool grows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spreadsheet/model/StringPool.h"

namespace {

using spreadsheet::StringPool;

std::u16string Text(int n) {
    std::u16string s = u"文本";
    for (const char c : std::to_string(n))
        s += static_cast<char16_t>(c);
    return s;
}

TEST(StringPoolTest, InternFindsLoadedAndAddedTexts) {
    StringPool pool;
    EXPECT_EQ(pool.Append(u"a"), 0u);
    EXPECT_EQ(pool.Append(u"b"), 1u);
    EXPECT_EQ(pool.Append(u"a"), 2u);  // loaded twice: indexes match the file's table
    EXPECT_EQ(pool.Intern(u"a"), 0u);  // the first of them
    EXPECT_EQ(pool.Intern(u"b"), 1u);
    EXPECT_EQ(pool.Intern(u""), 3u);
    EXPECT_EQ(pool.Intern(u"c"), 4u);
    EXPECT_EQ(pool.Intern(u""), 3u);
    EXPECT_EQ(pool.Append(u"c"), 5u);  // loading after an intern: the index follows
    EXPECT_EQ(pool.Intern(u"c"), 4u);
    EXPECT_EQ(pool.Intern(u"d"), 6u);
    EXPECT_EQ(pool.size(), 7u);
    EXPECT_EQ(pool.at(6), u"d");
}

TEST(StringPoolTest, TextsKeepTheirIndexesAsThePoolGrows) {
    // Short texts live inside their strings and long ones outside: both must stay found
    // through every growth of the pool and its index.
    StringPool pool;
    constexpr int kLoaded = 1000, kAdded = 200'000;
    for (int i = 0; i < kLoaded; ++i)
        pool.Append(Text(i));
    std::vector<std::uint32_t> indexes;
    for (int i = 0; i < kAdded; ++i) {
        const std::u16string text = i % 2 ? Text(i) : Text(i) + std::u16string(40, u'x');
        indexes.push_back(pool.Intern(text));
        ASSERT_EQ(pool.Intern(text), indexes.back()) << i;
    }
    for (int i = 0; i < kAdded; ++i) {
        const std::u16string text = i % 2 ? Text(i) : Text(i) + std::u16string(40, u'x');
        ASSERT_EQ(pool.Intern(text), indexes[i]) << i;
        ASSERT_EQ(pool.at(indexes[i]), text) << i;
    }
    // Odd ones below kLoaded were loaded already.
    EXPECT_EQ(indexes[1], 1u);
    EXPECT_EQ(pool.size(), static_cast<std::size_t>(kLoaded + kAdded - kLoaded / 2));
}

}  // namespace
