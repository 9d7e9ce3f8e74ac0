#pragma once

#include <string>

#include "value/Variant.h"

class QLocale;

namespace util {
class ValueNotation;
}

namespace automation {

// The platform's standard conversion of a variant to text, with no option flags, in a locale's
// notation (util::ValueNotation): numbers with up to 15 significant digits for 8-byte floats and
// 7 for 4-byte ones, currency exactly to its four decimals, dates and times with the full year
// and the seconds, booleans "-1" and "0", empty as "". Null, error values and objects cannot be
// converted: AutomationError. The result is UTF-8.
std::string VariantToString(const Variant& value, const util::ValueNotation& notation);
// The same in a locale's notation, compiled again only when the locale changes between calls.
std::string VariantToString(const Variant& value, const QLocale& locale);
// The same for the user's default locale.
std::string VariantToString(const Variant& value);

// An 8-byte float as that conversion writes it, e.g. to read a text back as the number it
// names only when the number is written as exactly that text.
std::string NumberToText(double value, const util::ValueNotation& notation);

}  // namespace automation
