#include "util/ValueNotation.h"

#include <QLocale>
#include <QString>
#include <charconv>

namespace util {
namespace {

std::u16string ToU16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()),
                          static_cast<std::size_t>(s.size()));
}

bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

QString StripTimeZone(const QString& format) {
    // Drop time-zone letters outside quotes, with the spaces around them.
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        out += c;
    }
    return out.simplified();
}

}  // namespace

ValueNotation ValueNotation::ForLocale(const QLocale& locale) {
    ValueNotation n;
    n.locale_ = std::make_shared<const QLocale>(locale);
    n.decimalPoint_ = locale.decimalPoint().toStdString();
    n.negativeSign_ = locale.negativeSign().toStdString();
    n.decimalPoint16_ = ToU16(locale.decimalPoint());
    n.negativeSign16_ = ToU16(locale.negativeSign());
    n.positiveSign16_ = ToU16(locale.positiveSign());
    const QString zero = locale.zeroDigit();
    n.zeroDigit_ = zero.size() == 1 ? char16_t(zero.at(0).unicode()) : u'0';
    n.asciiDigits_ = zero == QStringLiteral("0");
    n.dateFormat_ = ToU16(locale.dateFormat(QLocale::ShortFormat));
    n.timeFormat_ = ToU16(StripTimeZone(locale.timeFormat(QLocale::LongFormat)));
    n.datesCompiled_ = Compile(n.dateFormat_, n.date_) && Compile(n.timeFormat_, n.time_);
    return n;
}

void ValueNotation::AppendNumber(std::string_view cNotation, std::string& out) const {
    for (char c : cNotation) {
        if (c == '.')
            out += decimalPoint_;
        else if (c == '-')
            out += negativeSign_;
        else if (c == 'e')
            out += 'E';  // the platform writes the exponent with a capital E, as in 1E+20
        else
            out += c;
    }
}

bool ValueNotation::Compile(std::u16string_view format, Format& out) {
    out.clear();
    auto literal = [&](char16_t c) {
        if (out.empty() || out.back().kind != Field::Literal)
            out.push_back({});
        out.back().literal16 += c;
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
        if (!IsAsciiLetter(c)) {
            literal(c);
            ++i;
            continue;
        }
        std::size_t run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        Field field;
        field.width = static_cast<int>(run);
        switch (c) {
            case u'y':
                if (run != 2 && run != 4)
                    return false;
                field.kind = Field::Year;
                break;
            case u'M':
            case u'd':
            case u'H':
            case u'm':
            case u's':
                if (run > 2)
                    return false;  // names of months and days
                field.kind = c == u'M'   ? Field::Month
                             : c == u'd' ? Field::Day
                             : c == u'H' ? Field::Hour
                             : c == u'm' ? Field::Minute
                                         : Field::Second;
                break;
            default:
                return false;  // AM/PM, 12-hour clocks, time zones, milliseconds ...
        }
        out.push_back(std::move(field));
        i += run;
    }
    for (Field& f : out)
        if (f.kind == Field::Literal)
            f.literal =
                QString::fromUtf16(f.literal16.data(), qsizetype(f.literal16.size())).toStdString();
    return true;
}

void ValueNotation::Append(const Format& format, const DateTimeParts& parts, std::string& out) {
    for (const Field& f : format) {
        if (f.kind == Field::Literal) {
            out += f.literal;
            continue;
        }
        int value = parts.second;
        switch (f.kind) {
            case Field::Year:
                value = f.width == 2 ? parts.year % 100 : parts.year;
                break;
            case Field::Month:
                value = parts.month;
                break;
            case Field::Day:
                value = parts.day;
                break;
            case Field::Hour:
                value = parts.hour;
                break;
            case Field::Minute:
                value = parts.minute;
                break;
            case Field::Second:
            case Field::Literal:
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
                         DateTimeParts& parts) {
    for (const Field& f : format) {
        if (f.kind == Field::Literal) {
            if (text.substr(at, f.literal16.size()) != f.literal16)
                return false;
            at += f.literal16.size();
            continue;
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
        switch (f.kind) {
            case Field::Year:
                parts.year = f.width == 2 ? 1900 + value : value;
                break;
            case Field::Month:
                parts.month = value;
                break;
            case Field::Day:
                parts.day = value;
                break;
            case Field::Hour:
                parts.hour = value;
                break;
            case Field::Minute:
                parts.minute = value;
                break;
            case Field::Second:
                parts.second = value;
                break;
            case Field::Literal:
                break;
        }
    }
    return true;
}

void ValueNotation::AppendDateTime(const DateTimeParts& parts, std::string& out) const {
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
