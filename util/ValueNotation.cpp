#include "util/ValueNotation.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>
#include <charconv>

namespace util {
namespace {

std::u16string ToU16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()),
                          static_cast<std::size_t>(s.size()));
}

QString ToQString(std::u16string_view s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool StartsWith(std::u16string_view text, std::size_t at, std::u16string_view word) {
    return !word.empty() && text.substr(at, word.size()) == word;
}

// A time format without its time-zone field: "HH:mm:ss t" and "H:mm:ss (t)" become
// "HH:mm:ss" and "H:mm:ss", "h:mm:ss AP, t" becomes "h:mm:ss AP". A cell's time has no zone.
std::u16string WithoutTimeZone(std::u16string_view format) {
    std::u16string out;
    bool quoted = false, removed = false;
    for (char16_t c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't') {
            removed = true;
            continue;
        }
        out += c;
    }
    if (!removed)
        return out;
    // The brackets the zone stood in, then the spaces and commas left at either end or doubled.
    for (std::u16string_view pair : {u"()", u"[]"})
        for (std::size_t at; (at = out.find(pair)) != std::u16string::npos;)
            out.erase(at, 2);
    for (std::size_t at; (at = out.find(u"  ")) != std::u16string::npos;)
        out.erase(at, 1);
    const auto trimmed = [](char16_t c) { return c == u' ' || c == u','; };
    while (!out.empty() && trimmed(out.back()))
        out.pop_back();
    std::size_t start = 0;
    while (start < out.size() && trimmed(out[start]))
        ++start;
    return out.substr(start);
}

// Qt's format text of a literal: quoted when it holds a letter or a quote.
void AppendQtLiteral(std::u16string_view literal, std::u16string& out) {
    bool plain = true;
    for (char16_t c : literal)
        plain = plain && !IsAsciiLetter(c) && c != u'\'';
    if (plain) {
        out += literal;
        return;
    }
    out += u'\'';
    for (char16_t c : literal) {
        if (c == u'\'')
            out += u'\'';
        out += c;
    }
    out += u'\'';
}

}  // namespace

ValueNotation ValueNotation::ForLocale(const QLocale& locale) {
    ValueNotation n;
    n.decimalSeparator16_ = ToU16(locale.decimalPoint());
    n.decimalSeparator_ = locale.decimalPoint().toStdString();
    n.date_ = n.Compile(ToU16(locale.dateFormat(QLocale::ShortFormat)), locale);
    n.time_ = n.Compile(WithoutTimeZone(ToU16(locale.timeFormat(QLocale::LongFormat))), locale);
    n.NoteFirstUnits(n.date_);
    n.NoteFirstUnits(n.time_);
    // The formats as written, for whoever wants to show them.
    for (auto [format, text] : {std::pair{&n.date_, &n.dateFormat_}, {&n.time_, &n.timeFormat_}}) {
        for (const Field& f : *format) {
            static constexpr std::u16string_view kLetters[] = {u"",  u"yyyy", u"M", u"MMM", u"d",
                                                               u"H", u"h",    u"m", u"s",   u"AP"};
            if (f.kind == Kind::Literal) {
                AppendQtLiteral(f.literal16, *text);
                continue;
            }
            std::u16string letters(kLetters[static_cast<int>(f.kind)]);
            if (f.width == 2)
                letters = f.kind == Kind::DayPeriod ? u"ap" : letters + letters.back();
            *text += letters;
        }
    }
    return n;
}

ValueNotation ValueNotation::ForDefaultLocale() {
    return ForLocale(QLocale());
}

ValueNotation::Format ValueNotation::Compile(std::u16string_view format, const QLocale& locale) {
    Format out;
    auto literal = [&](char16_t c) {
        if (out.empty() || out.back().kind != Kind::Literal)
            out.push_back({});
        out.back().literal16 += c;
    };
    auto field = [&](Kind kind, std::size_t width) {
        out.push_back({kind, static_cast<std::uint8_t>(width), {}, {}});
    };
    for (std::size_t i = 0; i < format.size();) {
        const char16_t c = format[i];
        if (c == u'\'') {
            // Quoted text; '' is a quote.
            std::size_t end = i + 1;
            if (end < format.size() && format[end] == u'\'') {
                literal(u'\'');
                i = end + 1;
                continue;
            }
            while (end < format.size() && format[end] != u'\'')
                literal(format[end++]);
            i = end + 1;
            continue;
        }
        std::size_t run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        std::size_t used = std::min<std::size_t>(run, 2);
        switch (c) {
            case u'y':
                // A two-digit year is read back into the wrong century: every year has four.
                used = std::min<std::size_t>(run, 4);
                if (used >= 2)
                    field(Kind::Year, 4);
                else
                    literal(c);
                break;
            case u'M':
                used = std::min<std::size_t>(run, 4);
                if (used >= 3)
                    field(Kind::MonthName, used - 2);
                else
                    field(Kind::Month, used);
                break;
            case u'd':
                // No locale's date format names the weekday; a date shows the day's number.
                used = std::min<std::size_t>(run, 4);
                field(Kind::Day, std::min<std::size_t>(used, 2));
                break;
            case u'H':
                field(Kind::Hour24, used);
                break;
            case u'h':
                field(Kind::Hour12, used);  // a 24-hour clock when the format has no AM/PM
                break;
            case u'm':
                field(Kind::Minute, used);
                break;
            case u's':
                field(Kind::Second, used);
                break;
            case u'A':
            case u'a':
                // AP and A: upper case; ap and a: lower case.
                used = i + 1 < format.size() && format[i + 1] == (c == u'A' ? u'P' : u'p') ? 2 : 1;
                field(Kind::DayPeriod, c == u'A' ? 1 : 2);
                break;
            case u'B':
                // The day period of the locale's own data, which Qt does not write: AM/PM.
                used = run;
                field(Kind::DayPeriod, 1);
                break;
            default:
                used = 1;
                literal(c);
                break;
        }
        i += used;
    }

    bool hasDayPeriod = false;
    for (const Field& f : out)
        hasDayPeriod = hasDayPeriod || f.kind == Kind::DayPeriod;
    for (Field& f : out) {
        switch (f.kind) {
            case Kind::Literal:
                f.literal = ToQString(f.literal16).toStdString();
                break;
            case Kind::Hour12:
                if (!hasDayPeriod)
                    f.kind = Kind::Hour24;
                break;
            case Kind::MonthName:
                for (int m = 1; m <= 12; ++m) {
                    const QString name =
                        locale.toString(QDate(2001, m, 1), f.width == 1 ? u"MMM" : u"MMMM");
                    monthNames_[f.width - 1][m - 1] = {name.toStdString(), ToU16(name)};
                }
                break;
            case Kind::DayPeriod:
                for (int pm = 0; pm < 2; ++pm) {
                    const QString name =
                        locale.toString(QTime(pm ? 13 : 1, 0), f.width == 1 ? u"AP" : u"ap");
                    dayPeriods_[f.width - 1][pm] = {name.toStdString(), ToU16(name)};
                }
                break;
            default:
                break;
        }
    }
    return out;
}

std::span<const ValueNotation::Name> ValueNotation::NamesOf(const Field& field) const {
    switch (field.kind) {
        case Kind::MonthName:
            return monthNames_[field.width - 1];
        case Kind::DayPeriod:
            return dayPeriods_[field.width - 1];
        default:
            return {};
    }
}

void ValueNotation::NoteFirstUnits(const Format& format) {
    if (format.empty())
        return;
    const Field& first = format.front();
    auto note = [&](std::u16string_view text) {
        if (!text.empty() && firstUnits_.find(text.front()) == std::u16string::npos)
            firstUnits_ += text.front();
    };
    if (first.kind == Kind::Literal) {
        note(first.literal16);
    } else if (const std::span<const Name> names = NamesOf(first); !names.empty()) {
        for (const Name& name : names)
            note(name.utf16);
    } else {
        mayStartWithDigit_ = true;
    }
}

bool ValueNotation::MayStartDateTime(char16_t first) const {
    if (IsAsciiDigit(first))
        return mayStartWithDigit_;
    return firstUnits_.find(first) != std::u16string::npos;
}

void ValueNotation::AppendNumber(std::string_view cNotation, std::string& out) const {
    for (char c : cNotation) {
        if (c == '.')
            out += decimalSeparator_;
        else if (c == 'e')
            out += 'E';  // the platform writes the exponent with a capital E, as in 1E+20
        else
            out += c;
    }
}

std::optional<std::string_view> ValueNotation::ReadNumber(std::u16string_view text,
                                                          std::span<char> buffer) const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) {
        if (n == buffer.size())
            return std::nullopt;
        const char16_t c = text[i];
        if (IsAsciiDigit(c) || c == u'-' || c == u'+') {
            buffer[n] = static_cast<char>(c);
            ++i;
        } else if (StartsWith(text, i, decimalSeparator16_)) {
            buffer[n] = '.';
            i += decimalSeparator16_.size();
        } else if (c == u'E') {
            buffer[n] = 'e';
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return std::string_view(buffer.data(), n);
}

template <class Parts>
auto* ValueNotation::NumberOf(Kind kind, Parts& parts) {
    switch (kind) {
        case Kind::Year:
            return &parts.year;
        case Kind::Month:
            return &parts.month;
        case Kind::Day:
            return &parts.day;
        case Kind::Hour12:
        case Kind::Hour24:
            return &parts.hour;
        case Kind::Minute:
            return &parts.minute;
        default:
            return &parts.second;
    }
}

void ValueNotation::Append(const Format& format, const DateTimeParts& parts,
                           std::string& out) const {
    for (const Field& f : format) {
        int value = 0;
        switch (f.kind) {
            case Kind::Literal:
                out += f.literal;
                continue;
            case Kind::MonthName:
                out += NamesOf(f)[static_cast<std::size_t>(parts.month - 1)].utf8;
                continue;
            case Kind::DayPeriod:
                out += NamesOf(f)[parts.hour < 12 ? 0 : 1].utf8;
                continue;
            case Kind::Hour12:
                value = parts.hour % 12 == 0 ? 12 : parts.hour % 12;
                break;
            default:
                value = *NumberOf(f.kind, parts);
                break;
        }
        char digits[16];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
        for (auto n = end - digits; n < f.width; ++n)
            out += '0';
        out.append(digits, end);
    }
}

bool ValueNotation::Read(const Format& format, std::u16string_view text, std::size_t& at,
                         DateTimeParts& parts) const {
    // The longest of the names that the text goes on with, or -1.
    auto readName = [&](std::span<const Name> names) {
        int found = -1;
        std::size_t length = 0;
        for (std::size_t n = 0; n < names.size(); ++n) {
            const std::u16string& name = names[n].utf16;
            if (name.size() > length && StartsWith(text, at, name)) {
                found = static_cast<int>(n);
                length = name.size();
            }
        }
        at += length;
        return found;
    };
    int period = -1;  // 0: AM, 1: PM
    bool twelveHour = false;
    for (const Field& f : format) {
        switch (f.kind) {
            case Kind::Literal:
                if (!StartsWith(text, at, f.literal16))
                    return false;
                at += f.literal16.size();
                continue;
            case Kind::MonthName:
            case Kind::DayPeriod: {
                const int found = readName(NamesOf(f));
                if (found < 0)
                    return false;
                if (f.kind == Kind::MonthName)
                    parts.month = found + 1;
                else if (f.kind == Kind::DayPeriod)
                    period = found;
                continue;
            }
            default:
                break;
        }
        int value = 0, digits = 0;
        const int most = f.width == 1 ? 2 : f.width;
        while (digits < most && at < text.size() && IsAsciiDigit(text[at])) {
            value = value * 10 + (text[at] - u'0');
            ++digits;
            ++at;
        }
        if (digits == 0 || (f.width > 1 && digits != f.width))
            return false;
        *NumberOf(f.kind, parts) = value;
        twelveHour = twelveHour || f.kind == Kind::Hour12;
    }
    if (twelveHour && period >= 0)
        parts.hour = parts.hour % 12 + (period == 1 ? 12 : 0);
    return true;
}

void ValueNotation::AppendDateTime(const DateTimeParts& parts, std::string& out) const {
    if (parts.month < 1 || parts.month > 12)
        return;  // no date of the calendar
    const bool onlyTime = parts.year == 1899 && parts.month == 12 && parts.day == 30;
    const bool onlyDate = !onlyTime && parts.hour == 0 && parts.minute == 0 && parts.second == 0;
    if (!onlyTime)
        Append(date_, parts, out);
    if (!onlyTime && !onlyDate)
        out += ' ';
    if (!onlyDate)
        Append(time_, parts, out);
}

bool ValueNotation::ReadDateTime(std::u16string_view text, DateTimeParts& parts) const {
    std::size_t at = 0;
    parts = {};
    if (Read(date_, text, at, parts)) {
        if (at == text.size())
            return true;
        if (text[at] == u' ') {
            ++at;
            if (Read(time_, text, at, parts) && at == text.size())
                return true;
        }
    }
    at = 0;
    parts = {};
    return Read(time_, text, at, parts) && at == text.size();
}

}  // namespace util
