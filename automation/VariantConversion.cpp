#include "automation/VariantConversion.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "automation/Dispatch.h"
#include "util/OleDate.h"
#include "util/Utf.h"
#include "util/ValueNotation.h"

namespace automation {

namespace {

std::string ToUtf8(const QString& s) {
    return s.toStdString();
}

// What the conversion needs of a locale, worked out once: asking QLocale for it at every cell
// costs more than the rest of the conversion.
struct Notation {
    QLocale locale;
    QLocale ungrouped;
    util::ValueNotation values;

    explicit Notation(const QLocale& l)
        : locale(l), ungrouped(l), values(util::ValueNotation::ForLocale(l)) {
        ungrouped.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
    }
    bool compiledDates() const { return values.asciiDigits() && values.datesCompiled(); }
};

const Notation& NotationFor(const QLocale& locale) {
    thread_local std::optional<Notation> cached;
    if (!cached || !(cached->locale == locale))
        cached.emplace(locale);
    return *cached;
}

[[noreturn]] void Refuse(const Variant& value) {
    throw AutomationError(std::string("cannot convert ") + DescribeVariant(value) + " to text");
}

// Plain digits with the locale's decimal point and minus sign.
std::string LocalizeAscii(std::string_view ascii, const Notation& n) {
    std::string out;
    out.reserve(ascii.size() + 4);
    n.values.AppendNumber(ascii, out);
    return out;
}

std::string FloatToText(double d, int significantDigits, const Notation& n) {
    if (!std::isfinite(d))
        throw AutomationError("cannot convert a non-finite number to text");
    if (d == 0)
        d = 0;  // no "-0"
    if (n.values.asciiDigits()) {
        char buf[64];
        auto [end, ec] =
            std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, significantDigits);
        if (ec == std::errc())
            return LocalizeAscii(std::string_view(buf, end - buf), n);
    }
    QString s = n.ungrouped.toString(d, 'g', significantDigits);
    s.replace(n.locale.exponential(), QStringLiteral("E"));
    return ToUtf8(s);
}

template <class Int>
std::string IntegerToText(Int value, const Notation& n) {
    if (n.values.asciiDigits()) {
        char buf[32];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
        return LocalizeAscii(std::string_view(buf, end - buf), n);
    }
    return ToUtf8(n.ungrouped.toString(value));
}

std::string CurrencyToText(std::int64_t scaled, const Notation& n) {
    bool negative = scaled < 0;
    // Work in unsigned to take the most negative amount too.
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
    std::string ascii = negative ? "-" : "";
    ascii += std::to_string(magnitude / 10000);
    if (unsigned fraction = static_cast<unsigned>(magnitude % 10000); fraction != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04u", fraction);
        std::string f(buf);
        while (!f.empty() && f.back() == '0')
            f.pop_back();
        ascii += "." + f;
    }
    if (n.values.asciiDigits())
        return LocalizeAscii(ascii, n);
    return ToUtf8(n.ungrouped.toString(QString::fromStdString(ascii).toDouble(), 'f', 4));
}

std::string DateToText(double serial, const Notation& n) {
    std::optional<util::DateTimeParts> parts = util::OleDateToParts(serial);
    if (!parts)
        throw AutomationError("cannot convert a date outside the years 100 to 9999");
    if (n.compiledDates()) {
        std::string out;
        n.values.AppendDateTime(*parts, out);
        return out;
    }
    const QString shortDate = QString::fromStdU16String(n.values.dateFormat());
    const QString longTime = QString::fromStdU16String(n.values.timeFormat());
    bool onlyTime = parts->year == 1899 && parts->month == 12 && parts->day == 30;
    bool onlyDate = !onlyTime && parts->hour == 0 && parts->minute == 0 && parts->second == 0;
    QDate date(parts->year, parts->month, parts->day);
    QTime time(parts->hour, parts->minute, parts->second);
    if (onlyTime)
        return ToUtf8(n.locale.toString(time, longTime));
    QString dateText = n.locale.toString(date, shortDate);
    if (onlyDate)
        return ToUtf8(dateText);
    return ToUtf8(dateText + u' ' + n.locale.toString(time, longTime));
}

}  // namespace

std::string VariantToString(const Variant& value, const QLocale& locale) {
    switch (value.type()) {
        case VarType::Empty:
            return {};
        case VarType::String:
            return util::Utf16ToUtf8(value.text());
        case VarType::I1:
        case VarType::I2:
        case VarType::I4:
        case VarType::I8:
            return IntegerToText(static_cast<long long>(value.signedValue()), NotationFor(locale));
        case VarType::UI1:
        case VarType::UI2:
        case VarType::UI4:
        case VarType::UI8:
            return IntegerToText(static_cast<unsigned long long>(value.unsignedValue()),
                                 NotationFor(locale));
        case VarType::R4:
            return FloatToText(value.singleValue(), 7, NotationFor(locale));
        case VarType::R8:
            return FloatToText(value.doubleValue(), 15, NotationFor(locale));
        case VarType::Currency:
            return CurrencyToText(value.currencyScaled(), NotationFor(locale));
        case VarType::Date:
            return DateToText(value.doubleValue(), NotationFor(locale));
        case VarType::Bool:
            return value.boolValue() ? "-1" : "0";
        case VarType::Null:
        case VarType::Error:
        case VarType::Object:
            break;
    }
    Refuse(value);
}

std::string VariantToString(const Variant& value) {
    return VariantToString(value, QLocale());
}

}  // namespace automation
