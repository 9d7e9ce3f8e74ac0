#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/OleDate.h"

class QLocale;

namespace util {

// How numbers, dates and times are written as text for one locale, and read back: compiled once
// from the locale, so that writing a value and reading the text it gave go through the same
// rules and neither asks QLocale anything per value.
//
// Numbers use ASCII digits, a '-' minus, the locale's decimal separator, no group separator and
// a capital E before an exponent, whatever digits and signs the locale's own data prefer. Dates
// use the locale's short date format with the year widened to four digits, times the locale's
// long time format (with its seconds and AM/PM texts) without a time zone; a date-time is the
// two with a space between. No time zone is ever applied: a value is a wall-clock reading.
class ValueNotation {
  public:
    static ValueNotation ForLocale(const QLocale& locale);
    // The notation of the user's default locale (QLocale()).
    static ValueNotation ForDefaultLocale();

    // Numbers.
    const std::string& decimalSeparator() const { return decimalSeparator_; }
    // Appends a number given in C notation (ASCII digits, '-', '.', 'e', '+', as std::to_chars
    // writes it) in this notation.
    void AppendNumber(std::string_view cNotation, std::string& out) const;
    // The C notation of a text written in this notation, in `buffer`; nothing when the text holds
    // a character that numbers in this notation never hold, or does not fit.
    std::optional<std::string_view> ReadNumber(std::u16string_view text,
                                               std::span<char> buffer) const;

    // Dates and times. The date alone at midnight, the time of day alone on 1899-12-30, else both.
    void AppendDateTime(const DateTimeParts& parts, std::string& out) const;
    // Reads a whole text written in one of those three shapes into parts (the date of a time
    // alone stays 1899-12-30). Field values are not range-checked: a caller that needs the text
    // to be exactly what AppendDateTime writes compares the two.
    bool ReadDateTime(std::u16string_view text, DateTimeParts& parts) const;
    // False when no date or time in this notation starts with this UTF-16 unit.
    bool MayStartDateTime(char16_t first) const;

    // The formats in Qt's format letters, as this notation writes them.
    const std::u16string& dateFormat() const { return dateFormat_; }
    const std::u16string& timeFormat() const { return timeFormat_; }

  private:
    enum class Kind : std::uint8_t {
        Literal,
        Year,       // four digits
        Month,      // 1: no leading zero, 2: two digits
        MonthName,  // 1: abbreviated, 2: full
        Day,        // as Month
        Hour24,     // as Month
        Hour12,     // as Month, 1 to 12
        Minute,     // as Month
        Second,     // as Month
        DayPeriod,  // 1: upper case (AP), 2: lower case (ap)
    };
    struct Field {
        Kind kind = Kind::Literal;
        std::uint8_t width = 0;
        std::string literal;  // Literal, in UTF-8 and UTF-16
        std::u16string literal16;
    };
    // A name in both encodings, as month names and AM/PM texts are kept.
    struct Name {
        std::string utf8;
        std::u16string utf16;
    };
    using Format = std::vector<Field>;

    Format Compile(std::u16string_view qtFormat, const QLocale& locale);
    // The part of a date that a numeric field writes and reads.
    template <class Parts>
    static auto* NumberOf(Kind kind, Parts& parts);
    void Append(const Format& format, const DateTimeParts& parts, std::string& out) const;
    bool Read(const Format& format, std::u16string_view text, std::size_t& at,
              DateTimeParts& parts) const;
    // The names a month name or AM/PM field is written with; none for other fields.
    std::span<const Name> NamesOf(const Field& field) const;
    void NoteFirstUnits(const Format& format);

    std::string decimalSeparator_;
    std::u16string decimalSeparator16_;
    std::u16string dateFormat_, timeFormat_;
    Format date_, time_;
    // Index [width - 1][n]: abbreviated and full names of months (n: month - 1), and the upper
    // and lower case AM (0) and PM (1) texts.
    std::array<std::array<Name, 12>, 2> monthNames_;
    std::array<std::array<Name, 2>, 2> dayPeriods_;
    bool mayStartWithDigit_ = false;
    std::u16string firstUnits_;  // the other units a date or time may start with
};

}  // namespace util
