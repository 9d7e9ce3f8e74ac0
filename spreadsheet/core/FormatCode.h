#pragma once

#include <string>
#include <string_view>

namespace spreadsheet {

// A number as a number format code shows it, the way the application renders a cell (and
// TEXT its result): digits with 0 # ?, the decimal point, thousands separators and the
// thousands scale of trailing commas, %, scientific E+/E-, literals ("quoted", \x, _x, and the
// characters that stand for themselves), [$sign-locale] tags, colours and conditions, up to
// four sections (positive;negative;zero;text), and dates and times (y m d h s, mmm, dddd,
// AM/PM, elapsed [h] [m] [s], fractions of a second). Serials are days in the workbook's date
// system.
struct FormattedNumber {
    enum class Outcome { Shown, General, Invalid };
    // Shown: `text`; General: the section says General (or is a text section), which the caller
    // shows in its own way; Invalid: a date or time for a negative serial or past the year 9999.
    Outcome outcome = Outcome::Shown;
    std::u16string text;
};
FormattedNumber FormatNumberWithCode(double value, std::u16string_view code, bool date1904);

// A text through the code's text section (its @ replaced by the text), or the text itself
// when the code has none.
std::u16string FormatTextWithCode(std::u16string_view text, std::u16string_view code);

// The calendar date of a serial in the workbook's date system, with the 1900 system's
// 29 February 1900 (serial 60) and its day 0 (1900-01-00). False past the year 9999 or below 0.
bool DateOfSerial(double serial, bool date1904, int& year, int& month, int& day);

}  // namespace spreadsheet
