#include "merge/CellValueToText.h"

#include <gtest/gtest.h>
#include <QLocale>

#include <QDate>
#include <QTime>
#include <cmath>

#include "automation/Dispatch.h"
#include "util/OleDate.h"
#include "util/ValueNotation.h"

namespace {

using automation::Variant;
using automation::VarType;
using util::ValueNotation;

const ValueNotation kChina = ValueNotation::ForLocale(QLocale(QLocale::Chinese, QLocale::China));

Variant DateOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return Variant::Date(util::OleDateFromParts({year, month, day, hour, minute, second}).value());
}

TEST(CellValueToText, EveryKindOfValueUnderChineseLocale) {
    struct Case {
        const char* name;
        Variant value;
        const char* text;
    };
    const Case cases[] = {
        {"empty", Variant(), ""},
        {"text", Variant::FromUtf8("合并 abc"), "合并 abc"},
        {"text outside the BMP", Variant(std::u16string(u"\U0002000B")), "\xF0\xA0\x80\x8B"},
        {"lone surrogate", Variant(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD"},
        {"I1", Variant::SignedInteger(VarType::I1, -5), "-5"},
        {"I2", Variant::SignedInteger(VarType::I2, 32767), "32767"},
        {"I4", Variant(std::int32_t{1234567}), "1234567"},  // no group separators
        {"I8", Variant::SignedInteger(VarType::I8, -9000000000LL), "-9000000000"},
        {"UI1", Variant::UnsignedInteger(VarType::UI1, 255), "255"},
        {"UI8", Variant::UnsignedInteger(VarType::UI8, 18446744073709551615ull),
         "18446744073709551615"},
        {"R8 integer", Variant(42.0), "42"},
        {"R8 fraction", Variant(3.25), "3.25"},
        {"R8 fifteen digits", Variant(0.1 + 0.2), "0.3"},
        {"R8 exact fifteen digits", Variant(123456789012345.0), "123456789012345"},
        {"R8 large", Variant(1e20), "1E+20"},
        {"R8 negative zero", Variant(-0.0), "0"},
        {"R4", Variant::Single(0.1f), "0.1"},
        {"currency", Variant::CurrencyScaled(125000), "12.5"},
        {"currency whole", Variant::CurrencyScaled(-30000), "-3"},
        {"currency four decimals", Variant::CurrencyScaled(1), "0.0001"},
        {"date", Variant::Date(45296.0), "2024/1/5"},
        {"date and time", Variant::Date(45296.0 + (13 * 3600 + 45 * 60) / 86400.0),
         "2024/1/5 13:45:00"},
        {"time only", Variant::Date(0.5), "12:00:00"},
        {"before the epoch", Variant::Date(-1.25), "1899/12/29 06:00:00"},
        {"true", Variant(true), "-1"},
        {"false", Variant(false), "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(merge::CellValueToText(c.value, kChina), c.text) << c.name;
    }
}

// Whatever digits, minus signs and date formats a locale's data prefer, values are written with
// ASCII digits, a '-' minus, the locale's decimal separator, the year in full and the seconds,
// in the locale's order, separators and AM/PM texts, and without a time zone.
TEST(CellValueToText, EveryLocaleWritesAsciiDigitsAndFullYears) {
    struct Case {
        QLocale::Language language;
        QLocale::Territory territory;
        Variant value;
        const char* text;
    };
    const Variant afternoon = DateOf(2024, 1, 5, 13, 45, 7);
    const Case cases[] = {
        {QLocale::German, QLocale::Germany, Variant(-3.25), "-3,25"},
        {QLocale::German, QLocale::Germany, Variant(1234567.0), "1234567"},
        {QLocale::Swedish, QLocale::Sweden, Variant(-1.5), "-1,5"},      // not U+2212
        {QLocale::Arabic, QLocale::Egypt, Variant(-1234.5), "-1234٫5"},  // not Arabic-Indic
        {QLocale::Persian, QLocale::Iran, Variant::CurrencyScaled(-125000), "-12٫5"},
        {QLocale::Arabic, QLocale::Egypt, Variant(1e20), "1E+20"},
        {QLocale::English, QLocale::UnitedStates, DateOf(1926, 10, 18), "10/18/1926"},
        {QLocale::English, QLocale::UnitedStates, afternoon, "1/5/2024 1:45:07 PM"},
        {QLocale::English, QLocale::UnitedStates, DateOf(1899, 12, 30, 0, 30), "12:30:00 AM"},
        {QLocale::German, QLocale::Germany, DateOf(2000, 2, 29), "29.02.2000"},
        {QLocale::Korean, QLocale::SouthKorea, afternoon, "2024. 1. 5. 오후 1시 45분 7초"},
        {QLocale::Arabic, QLocale::Egypt, afternoon, "5\u200f/1\u200f/2024 1:45:07 م"},
        {QLocale::Persian, QLocale::Iran, afternoon, "2024/1/5 13:45:07"},  // no "()" of a zone
        {QLocale::Albanian, QLocale::Albania, afternoon, "5.1.2024 1:45:07 E PASDITES"},
        {QLocale::C, QLocale::AnyTerritory, afternoon, "5 Jan 2024 13:45:07"},
        {QLocale::Chinese, QLocale::Taiwan, afternoon, "2024/1/5 下午1:45:07"},
        {QLocale::Japanese, QLocale::Japan, afternoon, "2024/01/05 13時45分07秒"},
    };
    for (const Case& c : cases) {
        const QLocale locale(c.language, c.territory);
        EXPECT_EQ(merge::CellValueToText(c.value, ValueNotation::ForLocale(locale)), c.text)
            << locale.name().toStdString() << " " << automation::DescribeVariant(c.value);
    }
}

TEST(CellValueToText, RefusesWhatTheConversionCannotTake) {
    const Variant refused[] = {
        Variant::Null(),
        Variant::ErrorCode(static_cast<std::int32_t>(0x800A07D7)),
        Variant(std::shared_ptr<automation::DispatchObject>()),
        Variant::Date(1e9),  // beyond the year 9999
        Variant(std::numeric_limits<double>::quiet_NaN()),
    };
    for (const Variant& v : refused) {
        EXPECT_THROW(merge::CellValueToText(v, kChina), std::exception)
            << automation::DescribeVariant(v);
    }
}

TEST(CellValueToText, TrimmingForTheTwoTestsDropsOnlyControlsAndSpaces) {
    struct Case {
        const char* text;
        const char* trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"\t a b \r\n", "a b"},
        {"\xE3\x80\x80", "\xE3\x80\x80"},  // the full-width space is a character above 0x20
        {"0", "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(merge::TrimmedCellText(c.text), c.trimmed);
        EXPECT_EQ(merge::HoldsText(c.text), std::string(c.trimmed) != "");
    }
}

}  // namespace

namespace {

// The notation's own reading of Qt's format letters (month names, 12-hour clocks, AM/PM texts,
// quoted text) must write what Qt writes for the same formats, in every locale, once the
// locale's digits are put in ASCII.
TEST(CellValueToText, DatesReadAsQtWritesTheSameFormats) {
    const double serials[] = {45296.0,        45296.5729166667,      0.25,
                              2958465.999988, 36526.0 + 1.0 / 86400, -657434.0};
    int compared = 0;
    for (const QLocale& l : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript,
                                                     QLocale::AnyTerritory)) {
        const QString zero = l.zeroDigit();
        if (zero.size() != 1)
            continue;  // digits outside the BMP: the mapping below does not take them
        const ValueNotation n = ValueNotation::ForLocale(l);
        for (double serial : serials) {
            const auto p = util::OleDateToParts(serial);
            ASSERT_TRUE(p);
            const QDate date(p->year, p->month, p->day);
            const QTime time(p->hour, p->minute, p->second);
            QString expected;
            if (serial >= 1 || serial < 0)
                expected = l.toString(date, QString::fromStdU16String(n.dateFormat()));
            if (serial != std::floor(serial)) {
                if (!expected.isEmpty())
                    expected += u' ';
                expected += l.toString(time, QString::fromStdU16String(n.timeFormat()));
            }
            for (QChar& c : expected)
                if (c >= zero.at(0) && c.unicode() <= zero.at(0).unicode() + 9)
                    c = QChar(u'0' + (c.unicode() - zero.at(0).unicode()));
            EXPECT_EQ(merge::CellValueToText(Variant::Date(serial), n), expected.toStdString())
                << l.name().toStdString() << " " << serial;
            ++compared;
        }
    }
    EXPECT_GT(compared, 3000);
}

}  // namespace
