#include "spreadsheet/readonly/FileValues.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "spreadsheet/core/CellValues.h"
#include "util/OleDate.h"

namespace spreadsheet::readonly {
namespace {

constexpr double kSecondsPerDay = 86400;

// The text without XML's white space at either end.
std::string_view TrimSpaces(std::string_view text) {
    constexpr std::string_view kSpaces = " \t\n\r";
    const std::size_t first = text.find_first_not_of(kSpaces);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Exactly `count` digits at text[at], as a number.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!IsDigit(text[i]))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// An unsigned decimal number at text[at] ("30", "30.250"), advancing `at` past it.
std::optional<double> DecimalAt(std::string_view text, std::size_t& at) {
    const std::size_t begin = at;
    while (at < text.size() && (IsDigit(text[at]) || text[at] == '.'))
        ++at;
    if (at == begin)
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + begin, text.data() + at, value);
    if (error != std::errc() || end != text.data() + at)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> ParseNumber(std::string_view text) {
    text = TrimSpaces(text);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || !(IsDigit(text.front()) || text.front() == '-' || text.front() == '.'))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> SerialFromIsoDateTime(std::string_view text, bool date1904) {
    text = TrimSpaces(text);
    // yyyy-mm-dd
    const auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    if (!year || !month || !day || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    util::DateTimeParts parts;
    parts.year = *year;
    parts.month = *month;
    parts.day = *day;
    const std::optional<double> date = util::OleDateFromParts(parts);
    if (!date)
        return std::nullopt;
    double seconds = 0;
    if (text.size() > 10) {
        // Thh:mm[:ss[.fff]], then perhaps a zone (Z, +hh:mm), which is ignored.
        const auto hour = Digits(text, 11, 2), minute = Digits(text, 14, 2);
        if (text[10] != 'T' || !hour || !minute || text[13] != ':' || *hour > 24 || *minute > 59)
            return std::nullopt;
        seconds = *hour * 3600.0 + *minute * 60.0;
        std::size_t at = 16;
        if (at < text.size() && text[at] == ':') {
            ++at;
            const auto second = DecimalAt(text, at);
            if (!second || *second >= 61)
                return std::nullopt;
            seconds += *second;
        }
        const std::string_view zone = text.substr(at);
        if (!zone.empty() && zone != "Z" && zone.front() != '+' && zone.front() != '-')
            return std::nullopt;
    }
    return SerialFromOleDate(*date + seconds / kSecondsPerDay, date1904);
}

std::optional<double> DaysFromIsoDuration(std::string_view text) {
    text = TrimSpaces(text);
    bool negative = false;
    if (text.starts_with('-')) {
        negative = true;
        text.remove_prefix(1);
    }
    if (!text.starts_with('P') || text.size() < 2)
        return std::nullopt;
    double days = 0;
    bool inTime = false, any = false;
    std::size_t at = 1;
    while (at < text.size()) {
        if (text[at] == 'T' && !inTime) {
            inTime = true;
            ++at;
            continue;
        }
        const auto number = DecimalAt(text, at);
        if (!number || at >= text.size())
            return std::nullopt;
        const char unit = text[at++];
        if (!inTime && unit == 'D') {
            days += *number;
        } else if (inTime && unit == 'H') {
            days += *number / 24;
        } else if (inTime && unit == 'M') {
            days += *number / 1440;
        } else if (inTime && unit == 'S') {
            days += *number / kSecondsPerDay;
        } else {
            return std::nullopt;  // years and months have no fixed length
        }
        any = true;
    }
    if (!any || !std::isfinite(days))
        return std::nullopt;
    return negative ? -days : days;
}

std::optional<CellError> CellErrorFromName(std::string_view name) {
    static constexpr struct {
        std::string_view name;
        CellError error;
    } kNames[] = {{"#NULL!", CellError::Null},   {"#DIV/0!", CellError::Div0},
                  {"#VALUE!", CellError::Value}, {"#REF!", CellError::Ref},
                  {"#NAME?", CellError::Name},   {"#NUM!", CellError::Num},
                  {"#N/A", CellError::NA}};
    name = TrimSpaces(name);
    for (const auto& entry : kNames)
        if (entry.name == name)
            return entry.error;
    return std::nullopt;
}

}  // namespace spreadsheet::readonly
