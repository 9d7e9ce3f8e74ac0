// A value read from a source cell travels as text in the user's locale's notation and becomes a
// value again by the target's storing rules: in every locale Qt knows, and under any time zone,
// it must arrive as the same kind of value with the same value.
#include <gtest/gtest.h>

#include <QLocale>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "automation/Dispatch.h"
#include "tests/spreadsheet/FakeCodec.h"
#include "util/OleDate.h"
#include "util/ValueNotation.h"
#include "value/VariantConversion.h"

namespace spreadsheet {
namespace {

using automation::Arg;
using automation::Variant;
using automation::VarType;

Variant DateOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return Variant::Date(util::OleDateFromParts({year, month, day, hour, minute, second}).value());
}

// One target workbook open in an instance that stores texts in a notation.
class Target {
  public:
    explicit Target(const util::ValueNotation& notation) {
        ApplicationOptions options;
        options.notation = notation;
        options.load = [](const std::string& path) { return fake::MakeFakeWorkbook(path); };
        app_ = CreateSpreadsheetApplication(std::move(options));
        automation::Call(*automation::AsObject(automation::Get(*app_, "WorkBooks"), "WorkBooks"),
                         "Open", {Arg::ByVal(u"target.fake")});
    }

    // Writes the text into a fresh cell, as the merge does, and reads the cell's value back.
    Variant Store(const std::string& text) {
        Variant textRef = Variant::FromUtf8(text);
        automation::Put(*Cell(), "Value", Arg::ByRef(textRef));
        Variant stored = automation::Get(*Cell(), "Value");
        ++row_;
        return stored;
    }

  private:
    std::shared_ptr<automation::DispatchObject> Cell() {
        return automation::AsObject(
            automation::Get(*app_, "Cells", {Arg::ByVal(row_), Arg::ByVal(std::int32_t{1})}),
            "Cells");
    }

    std::shared_ptr<automation::DispatchObject> app_;
    std::int32_t row_ = 1;
};

bool SameValue(const Variant& a, const Variant& b) {
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
        case VarType::String:
            return a.text() == b.text();
        case VarType::R8:
        case VarType::Date:
            return a.doubleValue() == b.doubleValue();
        default:
            return false;
    }
}

struct Trip {
    const char* name;
    Variant source;
    Variant arrives;  // what the target cell then gives
};

std::vector<Trip> Trips() {
    const auto same = [](const char* name, Variant v) { return Trip{name, v, v}; };
    return {
        same("1900-01-01", DateOf(1900, 1, 1)),
        same("1900-02-28", DateOf(1900, 2, 28)),
        same("1900-03-01", DateOf(1900, 3, 1)),
        same("leap day 1904", DateOf(1904, 2, 29)),
        same("leap day 2000", DateOf(2000, 2, 29)),
        same("leap day 2024", DateOf(2024, 2, 29)),
        same("1926-10-18", DateOf(1926, 10, 18)),
        same("1929-12-31", DateOf(1929, 12, 31)),
        same("1930-01-01", DateOf(1930, 1, 1)),
        same("2029-12-31", DateOf(2029, 12, 31)),
        same("2030-01-01", DateOf(2030, 1, 1)),
        same("2050-01-01", DateOf(2050, 1, 1)),
        same("9999-12-31", DateOf(9999, 12, 31)),
        same("date-time with seconds", DateOf(2049, 2, 28, 0, 0, 59)),
        same("date-time past noon", DateOf(2100, 7, 4, 23, 0, 0)),
        same("date-time before noon", DateOf(1926, 10, 18, 11, 59, 59)),
        same("date-time at noon", DateOf(2021, 5, 7, 12, 0, 0)),
        same("last second", DateOf(9999, 12, 31, 23, 59, 59)),
        same("midnight alone", Variant::Date(0)),
        same("time alone", DateOf(1899, 12, 30, 0, 30, 1)),
        same("time alone after noon", DateOf(1899, 12, 30, 19, 44, 47)),
        same("fifteen digits", Variant(123456789012345.0)),
        same("fifteen significant digits", Variant(1.23456789012345)),
        same("negative", Variant(-987654.321098765)),
        same("zero", Variant(0.0)),
        same("tiny", Variant(1.5e-300)),
        same("huge", Variant(-1.23456789012345e300)),
        same("small fraction", Variant(0.0001)),
        same("percent", Variant(0.125)),
        {"currency", Variant::CurrencyScaled(-123456), Variant(-12.3456)},
        {"integer", Variant(std::int32_t{-2147483647 - 1}), Variant(-2147483648.0)},
        {"true", Variant(true), Variant(-1.0)},
        {"false", Variant(false), Variant(0.0)},
        same("leading zeros", Variant::FromUtf8("0012")),
        same("ID number", Variant::FromUtf8("110101199003071234")),
        same("plus sign", Variant::FromUtf8("+5")),
        same("spaces", Variant::FromUtf8(" 12 ")),
        same("name", Variant::FromUtf8("张三")),
    };
}

TEST(EveryLocale, ValuesArriveAsTheSameKindAndValue) {
    const std::vector<Trip> trips = Trips();
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    ASSERT_GT(locales.size(), 300);
    int failures = 0;
    for (const QLocale& locale : locales) {
        const util::ValueNotation notation = util::ValueNotation::ForLocale(locale);
        Target target(notation);
        for (const Trip& trip : trips) {
            const std::string text = automation::VariantToString(trip.source, notation);
            const Variant arrived = target.Store(text);
            if (!SameValue(arrived, trip.arrives) && ++failures <= 20) {
                ADD_FAILURE() << locale.name().toStdString() << ", " << trip.name
                              << ": written as \"" << text << "\", arrives as "
                              << automation::DescribeVariant(arrived);
            }
        }
        // Error values still fail the conversion.
        EXPECT_THROW(automation::VariantToString(
                         Variant::ErrorCode(static_cast<std::int32_t>(0x800A07D7)), notation),
                     automation::AutomationError);
    }
    EXPECT_EQ(failures, 0);
}

// Sets TZ for one scope.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> old_;
};

// A cell holds a wall-clock reading without a zone: the hour that a daylight-saving change skips
// or repeats on the local clock is a reading like any other.
TEST(EveryLocale, DateTimesInDaylightSavingChangesArriveUnchanged) {
    struct Zone {
        const char* name;
        std::vector<Variant> values;  // in the zone's spring-forward gap and autumn overlap
    };
    const Zone zones[] = {
        {"America/New_York", {DateOf(2021, 3, 14, 2, 30, 0), DateOf(2021, 11, 7, 1, 30, 0)}},
        {"Europe/Berlin", {DateOf(2021, 3, 28, 2, 30, 0), DateOf(2021, 10, 31, 2, 30, 0)}},
        {"Australia/Lord_Howe", {DateOf(2021, 10, 3, 2, 15, 0), DateOf(2021, 4, 4, 1, 45, 0)}},
        {"Asia/Shanghai", {DateOf(1988, 4, 10, 2, 30, 0), DateOf(1988, 9, 11, 1, 30, 0)}},
    };
    const QLocale locales[] = {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                               QLocale(QLocale::Chinese, QLocale::China),
                               QLocale(QLocale::German, QLocale::Germany)};
    for (const Zone& zone : zones) {
        const TimeZone scoped(zone.name);
        for (const QLocale& locale : locales) {
            const util::ValueNotation notation = util::ValueNotation::ForLocale(locale);
            Target target(notation);
            for (const Variant& value : zone.values) {
                const std::string text = automation::VariantToString(value, notation);
                EXPECT_TRUE(SameValue(target.Store(text), value))
                    << zone.name << ", " << locale.name().toStdString() << ": \"" << text << "\"";
            }
        }
    }
}

}  // namespace
}  // namespace spreadsheet
