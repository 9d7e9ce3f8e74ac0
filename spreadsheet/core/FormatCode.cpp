#include "spreadsheet/core/FormatCode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "spreadsheet/core/CellValues.h"
#include "util/OleDate.h"

namespace spreadsheet {
namespace {

using Outcome = FormattedNumber::Outcome;

struct Token {
    enum class Kind { Literal, Digit, Point, Comma, Percent, Exponent, Date, AmPm, At, General };
    Kind kind = Kind::Literal;
    // Literal: its text; Digit: 0 # or ?; Exponent: + or -; Date: the code in lower case
    // ("yyyy", "mm", "[h]", ".00"); AmPm: as written.
    std::u16string text;
    bool minutes = false;  // a Date "m" or "mm" that stands for minutes
};
using Kind = Token::Kind;

struct Section {
    std::vector<Token> tokens;
    bool date = false, general = false, text = false;
    std::u16string conditionOp;  // "<", ">=" ...; empty for none
    double limit = 0;
};

char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool StartsWithNoCase(std::u16string_view text, std::size_t at, std::u16string_view word) {
    if (text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (Lower(text[at + i]) != word[i])
            return false;
    return true;
}

void AddLiteral(Section& s, std::u16string_view text) {
    if (!s.tokens.empty() && s.tokens.back().kind == Kind::Literal)
        s.tokens.back().text += text;
    else
        s.tokens.push_back({Kind::Literal, std::u16string(text)});
}

// A bracket's inside: a currency tag, elapsed time, a condition, or a colour (dropped).
void ReadBracket(Section& s, std::u16string_view inside) {
    if (!inside.empty() && inside[0] == u'$') {
        AddLiteral(s, inside.substr(1, inside.find(u'-') - 1));
        return;
    }
    std::u16string lower;
    for (char16_t c : inside)
        lower += Lower(c);
    if (!lower.empty() && (lower[0] == u'h' || lower[0] == u'm' || lower[0] == u's') &&
        lower.find_first_not_of(lower[0]) == std::u16string::npos) {
        s.tokens.push_back({Kind::Date, u"[" + lower + u"]"});
        s.date = true;
        return;
    }
    if (!inside.empty() && (inside[0] == u'<' || inside[0] == u'>' || inside[0] == u'=')) {
        std::size_t n = 1;
        if (inside.size() > 1 && (inside[1] == u'=' || inside[1] == u'>'))
            n = 2;
        s.conditionOp = std::u16string(inside.substr(0, n));
        std::string number;
        for (char16_t c : inside.substr(n))
            number += c < 0x80 ? static_cast<char>(c) : '?';
        s.limit = std::strtod(number.c_str(), nullptr);
    }
}

std::vector<Section> Parse(std::u16string_view code) {
    std::vector<Section> sections(1);
    std::size_t i = 0;
    while (i < code.size()) {
        const char16_t c = code[i], l = Lower(c);
        Section& s = sections.back();
        if (c == u';') {
            sections.emplace_back();
            ++i;
        } else if (c == u'"') {
            std::size_t end = code.find(u'"', i + 1);
            if (end == std::u16string_view::npos)
                end = code.size();
            AddLiteral(s, code.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            if (i + 1 < code.size() && c != u'*')
                AddLiteral(s, c == u'_' ? u" " : code.substr(i + 1, 1));
            i += 2;
        } else if (c == u'[') {
            std::size_t end = code.find(u']', i);
            if (end == std::u16string_view::npos)
                end = code.size();
            ReadBracket(s, code.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == u'0' || c == u'#' || c == u'?') {
            s.tokens.push_back({Kind::Digit, std::u16string(1, c)});
            ++i;
        } else if (c == u'.' && s.date && i + 1 < code.size() && code[i + 1] == u'0') {
            std::u16string fraction = u".";
            for (++i; i < code.size() && code[i] == u'0'; ++i)
                fraction += u'0';
            s.tokens.push_back({Kind::Date, fraction});
        } else if (c == u'.' || c == u',' || c == u'%') {
            s.tokens.push_back({c == u'.'   ? Kind::Point
                                : c == u',' ? Kind::Comma
                                            : Kind::Percent,
                                {}});
            ++i;
        } else if (l == u'e' && i + 1 < code.size() &&
                   (code[i + 1] == u'+' || code[i + 1] == u'-')) {
            s.tokens.push_back({Kind::Exponent, std::u16string(1, code[i + 1])});
            i += 2;
        } else if (StartsWithNoCase(code, i, u"am/pm") || StartsWithNoCase(code, i, u"a/p")) {
            const std::size_t n = StartsWithNoCase(code, i, u"am/pm") ? 5 : 3;
            s.tokens.push_back({Kind::AmPm, std::u16string(code.substr(i, n))});
            i += n;
        } else if (StartsWithNoCase(code, i, u"general")) {
            s.tokens.push_back({Kind::General, {}});
            s.general = true;
            i += 7;
        } else if (l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's') {
            std::u16string run;
            for (; i < code.size() && Lower(code[i]) == l; ++i)
                run += l;
            s.tokens.push_back({Kind::Date, run});
            s.date = true;
        } else if (c == u'@') {
            s.tokens.push_back({Kind::At, {}});
            s.text = true;
            ++i;
        } else {
            AddLiteral(s, code.substr(i, 1));
            ++i;
        }
    }
    // "m" after an hour or before a second is minutes.
    for (Section& s : sections) {
        Token* previous = nullptr;
        for (Token& t : s.tokens) {
            if (t.kind != Kind::Date)
                continue;
            if ((t.text == u"s" || t.text == u"ss" || t.text == u"[s]" || t.text == u"[ss]") &&
                previous && (previous->text == u"m" || previous->text == u"mm"))
                previous->minutes = true;
            if ((t.text == u"m" || t.text == u"mm") && previous && previous->text[0] == u'h')
                t.minutes = true;
            if ((t.text == u"m" || t.text == u"mm") && previous && previous->text.size() > 1 &&
                previous->text[0] == u'[' && previous->text[1] == u'h')
                t.minutes = true;
            previous = &t;
        }
    }
    return sections;
}

std::u16string Ascii(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// A non-negative number in fixed notation with `decimals` places, rounded half away from zero on
// its 15 significant digits: the integer digits (empty for 0) and the fraction's.
std::pair<std::string, std::string> Fixed(double v, int decimals) {
    if (v == 0 || !std::isfinite(v))
        return {"", std::string(static_cast<std::size_t>(decimals), '0')};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", v);
    std::string digits(1, buffer[0]);
    digits.append(buffer + 2, 14);
    int point = std::atoi(std::strchr(buffer, 'e') + 1) + 1;
    if (point < 0) {
        digits.insert(0, static_cast<std::size_t>(-point), '0');
        point = 0;
    }
    const auto keep = static_cast<std::size_t>(point + decimals);
    if (keep < digits.size()) {
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            std::size_t k = keep;
            while (k > 0 && digits[k - 1] == '9')
                digits[--k] = '0';
            if (k == 0) {
                digits.insert(digits.begin(), '1');
                ++point;
            } else {
                ++digits[k - 1];
            }
        }
    } else {
        digits.append(keep - digits.size(), '0');
    }
    std::string integer = digits.substr(0, static_cast<std::size_t>(point));
    const std::size_t first = integer.find_first_not_of('0');
    integer = first == std::string::npos ? std::string() : integer.substr(first);
    return {integer, digits.substr(static_cast<std::size_t>(point))};
}

std::u16string RenderNumber(const Section& s, double v, bool negative) {
    const auto& tokens = s.tokens;
    std::size_t point = tokens.size(), exponent = tokens.size();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind == Kind::Point && point == tokens.size())
            point = i;
        if (tokens[i].kind == Kind::Exponent && exponent == tokens.size())
            exponent = i;
    }
    const std::size_t integerEnd = std::min(point, exponent);
    std::vector<std::size_t> integerDigits, fractionDigits, exponentDigits;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != Kind::Digit)
            continue;
        if (i < integerEnd)
            integerDigits.push_back(i);
        else if (i < exponent)
            fractionDigits.push_back(i);
        else
            exponentDigits.push_back(i);
    }
    // Commas: between integer digits they group thousands; right after the last digit they
    // divide by 1000 each; elsewhere they are themselves.
    std::vector<bool> silent(tokens.size(), false);
    bool grouping = false;
    int scale = 0, percent = 0;
    std::size_t lastPlaceholder = tokens.size();
    for (std::size_t i = 0; i < exponent; ++i)
        if (tokens[i].kind == Kind::Digit)
            lastPlaceholder = i;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind == Kind::Percent)
            ++percent;
        if (tokens[i].kind != Kind::Comma || lastPlaceholder == tokens.size())
            continue;
        if (!integerDigits.empty() && i > integerDigits.front() && i < integerDigits.back()) {
            grouping = true;
            silent[i] = true;
        } else if (i > lastPlaceholder && i < exponent) {
            bool onlyCommas = true;
            for (std::size_t j = lastPlaceholder + 1; j < i; ++j)
                onlyCommas &= tokens[j].kind == Kind::Comma;
            if (onlyCommas) {
                ++scale;
                silent[i] = true;
            }
        }
    }
    v *= std::pow(100.0, percent) / std::pow(1000.0, scale);
    int power = 0;
    if (exponent < tokens.size() && v != 0) {
        const int width = std::max<int>(1, static_cast<int>(integerDigits.size()));
        const int magnitude = static_cast<int>(std::floor(std::log10(v)));
        const bool engineering = width > 1 && tokens[integerDigits.front()].text == u"#";
        power = engineering ? static_cast<int>(std::floor(double(magnitude) / width)) * width
                            : magnitude - width + 1;
        if (!engineering &&
            Fixed(v / std::pow(10.0, power), int(fractionDigits.size())).first.size() >
                static_cast<std::size_t>(width))
            ++power;
        v /= std::pow(10.0, power);
    }
    const auto [integer, fraction] = Fixed(v, static_cast<int>(fractionDigits.size()));

    std::vector<std::u16string> shown(tokens.size());
    const std::size_t n = integerDigits.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t fromRight = n - 1 - k;
        std::u16string& out = shown[integerDigits[k]];
        const char16_t placeholder = tokens[integerDigits[k]].text[0];
        if (fromRight < integer.size())
            out = char16_t(integer[integer.size() - 1 - fromRight]);
        else
            out = placeholder == u'0' ? u"0" : placeholder == u'?' ? u" " : u"";
        if (k == 0 && integer.size() > n)
            out = Ascii(integer.substr(0, integer.size() - n)) + out;
    }
    if (grouping) {
        int count = 0;
        for (std::size_t k = n; k-- > 0;) {
            std::u16string& out = shown[integerDigits[k]];
            std::u16string grouped;
            for (std::size_t c = out.size(); c-- > 0;) {
                if (out[c] >= u'0' && out[c] <= u'9') {
                    if (count > 0 && count % 3 == 0)
                        grouped.insert(grouped.begin(), u',');
                    ++count;
                }
                grouped.insert(grouped.begin(), out[c]);
            }
            out = grouped;
        }
    }
    const std::size_t lastDigit = fraction.find_last_not_of('0');
    for (std::size_t j = 0; j < fractionDigits.size(); ++j) {
        const char16_t placeholder = tokens[fractionDigits[j]].text[0];
        if (lastDigit != std::string::npos && j <= lastDigit)
            shown[fractionDigits[j]] = char16_t(fraction[j]);
        else
            shown[fractionDigits[j]] = placeholder == u'0'   ? u"0"
                                       : placeholder == u'?' ? u" "
                                                             : u"";
    }
    std::u16string out = negative ? u"-" : u"";
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        switch (t.kind) {
            case Kind::Literal:
                out += t.text;
                break;
            case Kind::Digit:
                if (i < exponent)
                    out += shown[i];
                break;
            case Kind::Point:
                out += u'.';
                break;
            case Kind::Comma:
                if (!silent[i])
                    out += u',';
                break;
            case Kind::Percent:
                out += u'%';
                break;
            case Kind::Exponent: {
                std::string digits = std::to_string(std::abs(power));
                std::size_t zeros = 0;
                for (std::size_t e : exponentDigits)
                    zeros += tokens[e].text == u"0";
                if (digits.size() < zeros)
                    digits.insert(0, zeros - digits.size(), '0');
                out += u'E';
                out += power < 0 ? u"-" : t.text == u"+" ? u"+" : u"";
                out += Ascii(digits);
                break;
            }
            default:
                break;
        }
    }
    return out;
}

const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};
const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};

std::u16string Padded(long long number, std::size_t width) {
    std::string text = std::to_string(number);
    if (text.size() < width)
        text.insert(0, width - text.size(), '0');
    return Ascii(text);
}

FormattedNumber RenderDate(const Section& s, double value, bool date1904) {
    if (value < 0 || !std::isfinite(value))
        return {Outcome::Invalid, {}};
    std::size_t fractionDigits = 0;
    bool twelveHours = false;
    for (const Token& t : s.tokens) {
        if (t.kind == Kind::Date && t.text[0] == u'.')
            fractionDigits = std::max(fractionDigits, t.text.size() - 1);
        twelveHours |= t.kind == Kind::AmPm;
    }
    const double unit = std::pow(10.0, double(fractionDigits));
    double day = std::floor(value);
    auto ticks = static_cast<long long>(std::llround((value - day) * 86400.0 * unit));
    const auto perDay = static_cast<long long>(86400 * unit);
    if (ticks >= perDay) {
        ticks -= perDay;
        day += 1;
    }
    int year = 0, month = 0, dayOfMonth = 0;
    if (!DateOfSerial(day, date1904, year, month, dayOfMonth))
        return {Outcome::Invalid, {}};
    const auto seconds = ticks / static_cast<long long>(unit);
    const long long sub = ticks % static_cast<long long>(unit);
    const long long hour = seconds / 3600, minute = seconds / 60 % 60, second = seconds % 60;
    const auto weekday =
        static_cast<int>((static_cast<long long>(day) + (date1904 ? 5 : 6)) % 7);  // 0: Sunday
    std::u16string out;
    for (const Token& t : s.tokens) {
        const std::u16string& c = t.text;
        switch (t.kind) {
            case Kind::Literal:
                out += c;
                break;
            case Kind::AmPm: {
                const bool pm = hour >= 12;
                if (c.size() == 3)
                    out += pm ? c.substr(2, 1) : c.substr(0, 1);
                else
                    out += pm ? c.substr(3, 2) : c.substr(0, 2);
                break;
            }
            case Kind::Date:
                if (c[0] == u'y')
                    out += c.size() <= 2 ? Padded(year % 100, 2) : Padded(year, 4);
                else if (c[0] == u'm' && t.minutes)
                    out += Padded(minute, c.size());
                else if (c[0] == u'm' && c.size() <= 2)
                    out += Padded(month, c.size());
                else if (c[0] == u'm')
                    out += Ascii(c.size() == 3   ? std::string(kMonths[month - 1], 3)
                                 : c.size() == 4 ? std::string(kMonths[month - 1])
                                                 : std::string(kMonths[month - 1], 1));
                else if (c[0] == u'd' && c.size() <= 2)
                    out += Padded(dayOfMonth, c.size());
                else if (c[0] == u'd')
                    out += Ascii(c.size() == 3 ? std::string(kDays[weekday], 3) : kDays[weekday]);
                else if (c[0] == u'h')
                    out += Padded(twelveHours ? (hour % 12 == 0 ? 12 : hour % 12) : hour,
                                  std::min<std::size_t>(c.size(), 2));
                else if (c[0] == u's')
                    out += Padded(second, std::min<std::size_t>(c.size(), 2));
                else if (c[0] == u'.')
                    out += u"." + Padded(sub, fractionDigits).substr(0, c.size() - 1);
                else if (c[1] == u'h')
                    out += Padded(static_cast<long long>(day) * 24 + hour, c.size() - 2);
                else if (c[1] == u'm')
                    out += Padded((static_cast<long long>(day) * 24 + hour) * 60 + minute,
                                  c.size() - 2);
                else
                    out += Padded(static_cast<long long>(day) * 86400 + seconds, c.size() - 2);
                break;
            case Kind::Comma:
                out += u',';
                break;
            case Kind::Percent:
                out += u'%';
                break;
            case Kind::Point:
                out += u'.';
                break;
            case Kind::Digit:
                out += t.text;
                break;
            default:
                break;
        }
    }
    return {Outcome::Shown, out};
}

bool Holds(const Section& s, double v) {
    const std::u16string& op = s.conditionOp;
    if (op == u"<")
        return v < s.limit;
    if (op == u"<=")
        return v <= s.limit;
    if (op == u">")
        return v > s.limit;
    if (op == u">=")
        return v >= s.limit;
    if (op == u"<>")
        return v != s.limit;
    return v == s.limit;
}

}  // namespace

FormattedNumber FormatNumberWithCode(double value, std::u16string_view code, bool date1904) {
    const std::vector<Section> sections = Parse(code);
    const std::size_t numberSections = std::min<std::size_t>(sections.size(), 3);
    const Section* chosen = &sections[0];
    bool sign = value < 0;
    if (!sections[0].conditionOp.empty() ||
        (numberSections > 1 && !sections[1].conditionOp.empty())) {
        if (Holds(sections[0], value))
            chosen = &sections[0];
        else if (numberSections > 1 &&
                 (sections[1].conditionOp.empty() || Holds(sections[1], value)))
            chosen = &sections[1];
        else if (numberSections > 2)
            chosen = &sections[2];
        sign = value < 0 && chosen == &sections[0];
    } else if (value < 0 && numberSections > 1) {
        chosen = &sections[1];
        sign = false;
    } else if (value == 0 && numberSections > 2) {
        chosen = &sections[2];
    }
    if (chosen->general || (chosen->text && !chosen->date))
        return {Outcome::General, {}};
    if (chosen->date)
        return RenderDate(*chosen, value, date1904);
    return {Outcome::Shown, RenderNumber(*chosen, std::fabs(value), sign)};
}

std::u16string FormatTextWithCode(std::u16string_view text, std::u16string_view code) {
    const std::vector<Section> sections = Parse(code);
    const Section* chosen = sections.size() >= 4 ? &sections[3] : nullptr;
    for (const Section& s : sections)
        if (!chosen && s.text)
            chosen = &s;
    if (!chosen)
        return std::u16string(text);
    std::u16string out;
    for (const Token& t : chosen->tokens) {
        if (t.kind == Kind::Literal)
            out += t.text;
        else if (t.kind == Kind::At)
            out += text;
    }
    return out;
}

bool DateOfSerial(double serial, bool date1904, int& year, int& month, int& day) {
    if (!date1904 && serial >= 60 && serial < 61) {
        year = 1900, month = 2, day = 29;  // the 1900 system's phantom day
        return true;
    }
    // Serial 0 of the 1904 system is 1904-01-01 itself.
    const auto ole = date1904 && serial >= 0 && serial < 1
                         ? std::optional<double>(1462)
                         : OleDateFromSerial(std::floor(serial), date1904);
    if (!ole)
        return false;
    if (*ole < 1 && !date1904) {
        year = 1900, month = 1, day = 0;  // serial 0 shows as 1900-01-00
        return true;
    }
    util::CivilFromDays(static_cast<long long>(*ole) + util::DaysFromCivil(1899, 12, 30), year,
                        month, day);
    return true;
}

}  // namespace spreadsheet
