// A number's text: up to 15 significant digits (7 for a single), as printf's %g writes them,
// with a capital E. Short numbers take a faster path than long ones; both must write the same.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <QLocale>

#include "value/VariantConversion.h"

namespace {

std::string Printf(double d, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, d);
    std::string out(buf);
    for (char& c : out)
        if (c == 'e')
            c = 'E';
    return out == "-0" ? "0" : out;
}

std::vector<double> Numbers() {
    std::vector<double> out = {0.0,
                               -0.0,
                               1.0,
                               -1.0,
                               0.5,
                               0.1 + 0.2,
                               1e-4,
                               1e-5,
                               0.00012,
                               9.5e-5,
                               1e14,
                               1e15,
                               1e15 - 1,
                               1e15 + 1,
                               999999999999999.5,
                               123456789012345.6,
                               1e20,
                               1e21,
                               1e100,
                               1e-300,
                               5e-324,
                               1.7976931348623157e308,
                               2.2250738585072014e-308,
                               42.5,
                               -3.25,
                               100000,
                               0.3,
                               1.0 / 3,
                               2.0 / 3,
                               123.456,
                               1e16,
                               12345678901234567890.0};
    std::mt19937_64 random(20261213);
    for (int i = 0; i < 100000; ++i) {
        // Any finite double, whole numbers of every size, and decimals of a few digits.
        const double any = std::bit_cast<double>(random());
        if (std::isfinite(any))
            out.push_back(any);
        out.push_back(static_cast<double>(static_cast<std::int64_t>(random() >> (random() % 64))));
        const double scale = std::pow(10.0, static_cast<int>(random() % 40) - 20);
        out.push_back(static_cast<double>(static_cast<std::int64_t>(random() % 100000000)) * scale);
    }
    return out;
}

TEST(NumberText, DoublesAndSinglesReadAsPrintfGeneralWritesThem) {
    const QLocale c = QLocale::c();
    int mismatches = 0;
    for (double d : Numbers()) {
        const std::string asDouble = automation::VariantToString(automation::Variant(d), c);
        if (asDouble != Printf(d, 15) && ++mismatches <= 5)
            ADD_FAILURE() << "double " << Printf(d, 17) << ": " << asDouble
                          << " != " << Printf(d, 15);
        const float f = static_cast<float>(d);
        if (!std::isfinite(f))
            continue;
        const std::string asSingle = automation::VariantToString(automation::Variant::Single(f), c);
        if (asSingle != Printf(f, 7) && ++mismatches <= 5)
            ADD_FAILURE() << "single " << Printf(f, 9) << ": " << asSingle
                          << " != " << Printf(f, 7);
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
