#pragma once

// Numbers in the C notation, as file formats and the conversions between texts and numbers
// write them ("-12.5", "1E+20"), read whatever the system's language.

#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace util {

// Reads `text` whole as a double in the C notation (std::from_chars' general format): false when
// anything is left over or it is no number. Whole numbers of up to 15 digits, most of what a
// sheet holds, are read exactly without the general parser.
inline bool ReadDecimal(std::string_view text, double& value) {
    constexpr std::size_t kExactDigits = 15;  // below 2^53: exact in a double
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (!digits.empty() && digits.size() <= kExactDigits) {
        std::uint64_t whole = 0;
        std::size_t i = 0;
        for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i)
            whole = whole * 10 + static_cast<std::uint64_t>(digits[i] - '0');
        if (i == digits.size()) {
            value = negative ? -static_cast<double>(whole) : static_cast<double>(whole);
            return true;
        }
    }
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && stop == end;
}

}  // namespace util
