#include "value/VariantConversion.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <span>

#include "util/OleDate.h"
#include "util/Tr.h"
#include "util/Utf.h"
#include "util/ValueNotation.h"
#include "value/AutomationError.h"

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

constexpr int kMostDigitsShortestMatches = 15;

// `d` as printf's %.Pg writes it, when it is a normal number whose shortest round-trip digits
// number P or fewer; else nothing. Rounding the exact binary value to P <= 15 digits gives
// those same digits (the value lies within half a unit in the last place of them, far nearer
// than any rounding boundary), and the shortest digits cost a fraction of the exact rounding.
std::optional<std::string_view> FewDigitsAsGeneral(double d, int p, std::span<char> out) {
    // A subnormal number has fewer bits, so its shortest digits can round differently.
    if (p > kMostDigitsShortestMatches || !std::isnormal(d))
        return std::nullopt;
    // A whole number below 10^P is written as one, without a point.
    constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (p >= 1 && std::fabs(d) < kPowersOfTen[p] && d == std::trunc(d)) {
        const auto [end, ec] =
            std::to_chars(out.data(), out.data() + out.size(), static_cast<std::int64_t>(d));
        return std::string_view(out.data(), static_cast<std::size_t>(end - out.data()));
    }
    char sci[32];  // "-d.ddddde-308" at most
    const auto [sciEnd, ec] =
        std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
    if (ec != std::errc())
        return std::nullopt;
    const std::string_view text(sci, static_cast<std::size_t>(sciEnd - sci));
    const std::size_t e = text.find('e');
    const bool negative = text[0] == '-';
    char digits[20];
    int count = 0;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i) {
        if (text[i] == '.')
            continue;
        if (count == p)
            return std::nullopt;
        digits[count++] = text[i];
    }
    int exponent = 0;
    std::from_chars(text.data() + e + 2, text.data() + text.size(), exponent);
    if (text[e + 1] == '-')
        exponent = -exponent;
    // %g: scientific below 1e-4 and from 1e+P on, the same form as the shortest scientific.
    if (exponent < -4 || exponent >= p) {
        std::copy(text.begin(), text.end(), out.begin());
        return std::string_view(out.data(), text.size());
    }
    std::size_t n = 0;
    if (negative)
        out[n++] = '-';
    if (exponent < 0) {
        out[n++] = '0';
        out[n++] = '.';
        for (int z = -1; z > exponent; --z)
            out[n++] = '0';
        for (int i = 0; i < count; ++i)
            out[n++] = digits[i];
    } else {
        for (int i = 0; i <= exponent; ++i)
            out[n++] = i < count ? digits[i] : '0';
        if (count > exponent + 1) {
            out[n++] = '.';
            for (int i = exponent + 1; i < count; ++i)
                out[n++] = digits[i];
        }
    }
    return std::string_view(out.data(), n);
}

std::string FloatToText(double d, int significantDigits, const ValueNotation& n) {
    if (!std::isfinite(d))
        throw AutomationError(util::Tr("automation", "cannot convert a non-finite number to text"));
    if (d == 0)
        return InNotation("0", n);  // no "-0"
    char buf[64];
    if (auto few = FewDigitsAsGeneral(d, significantDigits, buf))
        return InNotation(*few, n);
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
            return NumberToText(value.doubleValue(), notation);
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

std::string NumberToText(double value, const ValueNotation& notation) {
    return FloatToText(value, 15, notation);
}

std::string VariantToString(const Variant& value, const QLocale& locale) {
    return VariantToString(value, NotationFor(locale));
}

std::string VariantToString(const Variant& value) {
    return VariantToString(value, QLocale());
}

}  // namespace automation
