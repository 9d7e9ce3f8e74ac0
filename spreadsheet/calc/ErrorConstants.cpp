#include "spreadsheet/calc/ErrorConstants.h"

#include <cstddef>

#include "util/Ascii.h"

namespace spreadsheet::calc {
namespace {

constexpr std::string_view kNamePrefix = "_xlerr_";

}  // namespace

std::string WithErrorConstantsAsNames(std::string_view formula) {
    std::string out;
    out.reserve(formula.size());
    char quote = 0;  // inside "text" or 'sheet name'
    for (std::size_t i = 0; i < formula.size();) {
        const char c = formula[i];
        if (quote) {
            out += c;
            ++i;
            if (c == quote)
                quote = 0;  // a doubled quote closes and opens again: the same text goes on
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            out += c;
            ++i;
            continue;
        }
        if (c == '#' && (out.empty() || out.back() != '!')) {
            bool replaced = false;
            for (std::size_t index = 0; index < std::size(kCellErrorTexts); ++index) {
                const std::string_view text = kCellErrorTexts[index].second;
                if (formula.size() - i >= text.size() &&
                    util::EqualsIgnoringAsciiCase(formula.substr(i, text.size()), text)) {
                    out += kNamePrefix;
                    out += std::to_string(index);
                    i += text.size();
                    replaced = true;
                    break;
                }
            }
            if (replaced)
                continue;
        }
        out += c;
        ++i;
    }
    return out;
}

std::optional<CellError> ErrorConstantOfName(std::string_view name) {
    if (name.size() != kNamePrefix.size() + 1 || name.substr(0, kNamePrefix.size()) != kNamePrefix)
        return std::nullopt;
    const std::size_t index = static_cast<std::size_t>(name.back() - '0');
    if (index >= std::size(kCellErrorTexts))
        return std::nullopt;
    return kCellErrorTexts[index].first;
}

}  // namespace spreadsheet::calc
