#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/OleDate.h"

class QLocale;

namespace util {

// How one locale writes numbers, dates and times, worked out once from the locale so that
// writing a value as text and reading that text back go through the same rules. Asking QLocale
// at every value costs more than the rest of the conversion.
class ValueNotation {
  public:
    static ValueNotation ForLocale(const QLocale& locale);

    // Numbers. The symbols in UTF-8 and UTF-16.
    const std::string& decimalPoint() const { return decimalPoint_; }
    const std::string& negativeSign() const { return negativeSign_; }
    const std::u16string& decimalPoint16() const { return decimalPoint16_; }
    const std::u16string& negativeSign16() const { return negativeSign16_; }
    const std::u16string& positiveSign16() const { return positiveSign16_; }
    // The locale's zero, when it is one UTF-16 unit; the other digits follow it.
    char16_t zeroDigit() const { return zeroDigit_; }
    bool asciiDigits() const { return asciiDigits_; }
    // Appends a number given in C notation (ASCII digits, '-', '.', 'e', as std::to_chars writes
    // it) with the locale's decimal point and minus sign and a capital E.
    void AppendNumber(std::string_view cNotation, std::string& out) const;

    // Dates and times: the locale's short date and long time formats (Qt's format letters), the
    // time without a time-zone part.
    const std::u16string& dateFormat() const { return dateFormat_; }
    const std::u16string& timeFormat() const { return timeFormat_; }
    // Whether both formats are made of numeric fields and literal text only, so that the two
    // calls below serve them.
    bool datesCompiled() const { return datesCompiled_; }
    // Writes a date the way the platform shows it: the date alone at midnight, the time of day
    // alone on 1899-12-30, else both, with a space between.
    void AppendDateTime(const DateTimeParts& parts, std::string& out) const;
    // Reads a whole text written in one of those three shapes. A two-digit year reads as 19yy;
    // field values are not range-checked.
    bool ReadDateTime(std::u16string_view text, DateTimeParts& parts) const;

  private:
    struct Field {
        enum Kind : std::uint8_t { Literal, Year, Month, Day, Hour, Minute, Second };
        Kind kind = Literal;
        int width = 0;        // digits: exactly this many, or 1 or 2 when 1
        std::string literal;  // Literal, in UTF-8
        std::u16string literal16;
    };
    using Format = std::vector<Field>;
    static bool Compile(std::u16string_view qtFormat, Format& out);
    static void Append(const Format& format, const DateTimeParts& parts, std::string& out);
    static bool Read(const Format& format, std::u16string_view text, std::size_t& at,
                     DateTimeParts& parts);

  public:
    // The locale itself, for the notations that are not compiled.
    const QLocale& locale() const { return *locale_; }

  private:
    std::shared_ptr<const QLocale> locale_;

    std::string decimalPoint_, negativeSign_;
    std::u16string decimalPoint16_, negativeSign16_, positiveSign16_;
    char16_t zeroDigit_ = u'0';
    bool asciiDigits_ = true;
    std::u16string dateFormat_, timeFormat_;
    Format date_, time_;
    bool datesCompiled_ = false;
};

}  // namespace util
