#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>

#include "util/DecimalText.h"

namespace {

// Whatever path reads it, a text gives what std::from_chars makes of it whole: whole numbers at
// the fast path's limits, signs and zeros, and texts that are no number or only begin as one.
TEST(ReadDecimal, AgreesWithFromChars) {
    const char* texts[] = {"0",
                           "-0",
                           "7",
                           "007",
                           "-12",
                           "44562",
                           "999999999999999",
                           "-999999999999999",
                           "1000000000000000",
                           "9007199254740993",
                           "12345678901234567890",
                           "12.5",
                           "-0.25",
                           "1E+20",
                           "1e-7",
                           ".5",
                           "5.",
                           "",
                           "-",
                           "+5",
                           "--5",
                           "12a",
                           "1 ",
                           " 1",
                           "0x10",
                           "inf",
                           "nan"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const std::string_view view(text);
        double expected = 0;
        const auto [stop, ec] = std::from_chars(view.data(), view.data() + view.size(), expected);
        const bool whole = ec == std::errc() && stop == view.data() + view.size();
        double value = 0;
        ASSERT_EQ(util::ReadDecimal(view, value), whole);
        if (!whole || std::isnan(expected))
            continue;
        EXPECT_EQ(value, expected);
        EXPECT_EQ(std::signbit(value), std::signbit(expected));
    }
}

}  // namespace
