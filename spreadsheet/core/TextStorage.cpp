#include "spreadsheet/core/TextStorage.h"

#include <QLocale>
#include <cmath>

#include "spreadsheet/core/CellValues.h"
#include "util/DecimalText.h"
#include "util/OleDate.h"
#include "util/Utf.h"
#include "value/VariantConversion.h"

namespace spreadsheet {
namespace {

// Longer texts are never numbers the conversion writes (15 digits, sign, point, exponent).
constexpr std::size_t kLongestNumberText = 32;
// Longer texts are never dates or times the conversion writes, even with long AM/PM texts.
constexpr std::size_t kLongestDateText = 128;
// The conversion writes numbers to this many significant digits.
constexpr int kExactDigits = 15;

// What a date text shows: the conversion writes the time alone on 1899-12-30 and the date alone
// at midnight.
DateTimeKind KindOf(const util::DateTimeParts& parts) {
    if (parts.year == 1899 && parts.month == 12 && parts.day == 30)
        return DateTimeKind::Time;
    if (parts.hour == 0 && parts.minute == 0 && parts.second == 0)
        return DateTimeKind::Date;
    return DateTimeKind::DateTime;
}

enum class Canonical { Yes, No, Unknown };

// Whether the conversion writes a number exactly as this plain decimal (C notation, without an
// exponent): with up to 15 significant digits it writes them all, with no leading zero before
// the digits, no trailing zero after the point, and no exponent from 1E-04 up to below 1E+15.
// Texts with an exponent are left to the conversion itself.
Canonical CanonicalDecimal(std::string_view ascii) {
    std::size_t i = 0;
    const bool negative = !ascii.empty() && ascii[0] == '-';
    if (negative)
        ++i;
    // The whole part: "0", or digits with no leading zero.
    const std::size_t wholeStart = i;
    while (i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9')
        ++i;
    const std::size_t wholeDigits = i - wholeStart;
    if (i < ascii.size() && (ascii[i] == 'e' || ascii[i] == '+'))
        return Canonical::Unknown;
    if (wholeDigits == 0 || (wholeDigits > 1 && ascii[wholeStart] == '0'))
        return Canonical::No;
    const bool zeroWhole = ascii[wholeStart] == '0';
    if (i == ascii.size())
        return (zeroWhole && negative) || wholeDigits > std::size_t(kExactDigits)  // no "-0"
                   ? Canonical::No
                   : Canonical::Yes;
    if (ascii[i] != '.')
        return Canonical::No;
    // The fraction: digits, the last not a zero.
    const std::size_t fractionStart = ++i;
    std::size_t leadingZeros = 0;
    bool significantSeen = false;
    for (; i < ascii.size(); ++i) {
        const char c = ascii[i];
        if (c == 'e' || c == '+')
            return Canonical::Unknown;
        if (c < '0' || c > '9')
            return Canonical::No;
        if (c != '0')
            significantSeen = true;
        if (!significantSeen)
            ++leadingZeros;
    }
    const std::size_t fractionDigits = i - fractionStart;
    if (fractionDigits == 0 || ascii.back() == '0')
        return Canonical::No;
    std::size_t significant = wholeDigits + fractionDigits;
    if (zeroWhole) {
        if (leadingZeros > 3)
            return Canonical::No;  // written as 1E-05 and below
        significant = fractionDigits - leadingZeros;
    }
    return significant <= std::size_t(kExactDigits) ? Canonical::Yes : Canonical::No;
}

}  // namespace

TextStorage::TextStorage(const QLocale& locale)
    : TextStorage(util::ValueNotation::ForLocale(locale)) {}

TextStorage::TextStorage(util::ValueNotation notation) : notation_(std::move(notation)) {}

StoredText TextStorage::Classify(std::u16string_view text, bool date1904) const {
    StoredText out;
    if (text.empty()) {
        out.kind = StoredKind::Empty;
        return out;
    }
    if (ReadNumber(text, out.number)) {
        out.kind = StoredKind::Number;
        return out;
    }
    if (ReadDateTime(text, date1904, out))
        return out;
    out.kind = StoredKind::Text;
    out.number = 0;
    return out;
}

bool TextStorage::ReadNumber(std::u16string_view text, double& number) const {
    // The text in the C notation, for ReadDecimal; any character outside the notation of numbers
    // makes it a text.
    char buffer[kLongestNumberText];
    const std::optional<std::string_view> mapped = notation_.ReadNumber(text, buffer);
    if (!mapped)
        return false;
    const Canonical canonical = CanonicalDecimal(*mapped);
    if (canonical == Canonical::No)
        return false;
    double value = 0;
    if (!util::ReadDecimal(*mapped, value) || !std::isfinite(value))
        return false;
    if (canonical == Canonical::Unknown &&
        automation::NumberToText(value, notation_) != util::Utf16ToUtf8(text))
        return false;
    number = value;
    return true;
}

bool TextStorage::ReadDateTime(std::u16string_view text, bool date1904, StoredText& out) const {
    if (text.size() > kLongestDateText || !notation_.MayStartDateTime(text[0]))
        return false;
    util::DateTimeParts parts;
    if (!notation_.ReadDateTime(text, parts))
        return false;
    const std::optional<double> ole = util::OleDateFromParts(parts);
    if (!ole)
        return false;
    const std::optional<double> serial = SerialFromOleDate(*ole, date1904);
    if (!serial)
        return false;
    // Only the very text the conversion writes for this date is the date.
    std::string written;
    notation_.AppendDateTime(parts, written);
    if (written != util::Utf16ToUtf8(text))
        return false;
    out.kind = StoredKind::Date;
    out.number = *serial;
    out.dateTime = KindOf(parts);
    return true;
}

}  // namespace spreadsheet
