#include "util/OleDate.h"

#include <gtest/gtest.h>

namespace {

TEST(OleDate, SerialsAndCalendarAgree) {
    using util::DateTimeParts;
    struct Case {
        double serial;
        DateTimeParts parts;
    };
    const Case cases[] = {
        {0.0, {1899, 12, 30, 0, 0, 0}},    {1.0, {1899, 12, 31, 0, 0, 0}},
        {2.0, {1900, 1, 1, 0, 0, 0}},      {45296.5, {2024, 1, 5, 12, 0, 0}},
        {-1.25, {1899, 12, 29, 6, 0, 0}},  {2958465.0, {9999, 12, 31, 0, 0, 0}},
        {-657434.0, {100, 1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(util::OleDateToParts(c.serial), c.parts) << c.serial;
        auto back = util::OleDateFromParts(c.parts);
        ASSERT_TRUE(back.has_value());
        EXPECT_DOUBLE_EQ(*back, c.serial);
    }
    EXPECT_FALSE(util::OleDateToParts(2958466.0));
    EXPECT_FALSE(util::OleDateFromParts({2023, 2, 29, 0, 0, 0}));
    // A time that rounds up to midnight moves to the next day.
    EXPECT_EQ(util::OleDateToParts(1.0 - 1e-9), (DateTimeParts{1899, 12, 31, 0, 0, 0}));
}

}  // namespace
