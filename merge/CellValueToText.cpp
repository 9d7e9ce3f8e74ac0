#include "merge/CellValueToText.h"

#include "util/ValueNotation.h"
#include "value/VariantConversion.h"

namespace merge {

std::string CellValueToText(const automation::Variant& value, const util::ValueNotation& notation) {
    return automation::VariantToString(value, notation);
}

std::string CellValueToText(const automation::Variant& value) {
    return automation::VariantToString(value);
}

std::string_view TrimmedCellText(std::string_view text) {
    auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace merge
