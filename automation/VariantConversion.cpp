#include "automation/VariantConversion.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <optional>

#include "automation/Dispatch.h"
#include "util/OleDate.h"
#include "util/Tr.h"
#include "util/Utf.h"
#include "util/ValueNotation.h"

namespace automation {

namespace {

using util::ValueNotation;

[[noreturn]] void Refuse(const Variant& value) {
    throw AutomationError(
        util::Tr("automation", "cannot convert %1 to text").Arg(DescribeVariant(value)));
}

std::string InNotation(std::string_view cNotation, const ValueNotation& n) {
    std::string out;
    out.reserve(cNotation.size() + 4);
    n.AppendNumber(cNotation, out);
    return out;
}

std::string FloatToText(double d, int significantDigits, const ValueNotation& n) {
    if (!std::isfinite(d))
        throw AutomationError(util::Tr("automation", "cannot convert a non-finite number to text"));
    if (d == 0)
        d = 0;  // no "-0"
    char buf[64];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, significantDigits);
    if (ec != std::errc())
        throw AutomationError(util::Tr("automation", "cannot convert a number to text"));
    return InNotation(std::string_view(buf, static_cast<std::size_t>(end - buf)), n);
}

template <class Int>
std::string IntegerToText(Int value, const ValueNotation& n) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return InNotation(std::string_view(buf, static_cast<std::size_t>(end - buf)), n);
}

std::string CurrencyToText(std::int64_t scaled, const ValueNotation& n) {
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
    return InNotation(ascii, n);
}

std::string DateToText(double serial, const ValueNotation& n) {
    const std::optional<util::DateTimeParts> parts = util::OleDateToParts(serial);
    if (!parts)
        throw AutomationError(
            util::Tr("automation", "cannot convert a date outside the years %1 to %2")
                .Arg(100)
                .Arg(9999));
    std::string out;
    n.AppendDateTime(*parts, out);
    return out;
}

// The notation of the locale asked for last, kept while callers keep asking for that locale.
const ValueNotation& NotationFor(const QLocale& locale) {
    thread_local std::optional<std::pair<QLocale, ValueNotation>> cached;
    if (!cached || !(cached->first == locale))
        cached.emplace(locale, ValueNotation::ForLocale(locale));
    return cached->second;
}

}  // namespace

std::string VariantToString(const Variant& value, const ValueNotation& notation) {
    switch (value.type()) {
        case VarType::Empty:
            return {};
        case VarType::String:
            return util::Utf16ToUtf8(value.text());
        case VarType::I1:
        case VarType::I2:
        case VarType::I4:
        case VarType::I8:
            return IntegerToText(static_cast<long long>(value.signedValue()), notation);
        case VarType::UI1:
        case VarType::UI2:
        case VarType::UI4:
        case VarType::UI8:
            return IntegerToText(static_cast<unsigned long long>(value.unsignedValue()), notation);
        case VarType::R4:
            return FloatToText(value.singleValue(), 7, notation);
        case VarType::R8:
            return FloatToText(value.doubleValue(), 15, notation);
        case VarType::Currency:
            return CurrencyToText(value.currencyScaled(), notation);
        case VarType::Date:
            return DateToText(value.doubleValue(), notation);
        case VarType::Bool:
            return value.boolValue() ? "-1" : "0";
        case VarType::Null:
        case VarType::Error:
        case VarType::Object:
            break;
    }
    Refuse(value);
}

std::string VariantToString(const Variant& value, const QLocale& locale) {
    return VariantToString(value, NotationFor(locale));
}

std::string VariantToString(const Variant& value) {
    return VariantToString(value, QLocale());
}

}  // namespace automation
