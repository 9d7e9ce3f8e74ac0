#include "spreadsheet/core/NumberFormat.h"

#include <algorithm>

#include "util/Ascii.h"

namespace spreadsheet {
namespace {

using util::LowerAscii;

bool IsCurrencySign(char16_t c) {
    switch (c) {
        case u'$':
        case u'\u00A2':  // cent
        case u'\u00A3':  // pound
        case u'\u00A5':  // yen / yuan
        case u'\uFFE5':  // full-width yen / yuan
        case u'\uFFE1':  // full-width pound
        case u'\uFFE0':  // full-width cent
            return true;
        default:
            // The Unicode currency symbols block: euro, won, rupee, rouble, ...
            return c >= u'\u20A0' && c <= u'\u20CF';
    }
}

bool StartsWithNoCase(std::u16string_view text, std::size_t at, std::u16string_view word) {
    return util::EqualsIgnoringAsciiCase(text.substr(at, word.size()), word);
}

// The inside of a [...] bracket: an elapsed-time code ([h], [mm], [ss]) is a time; a [$sign-lcid]
// tag is currency when it names a sign ([$¥-804], [$$-409], [$EUR]) but only a locale when the
// sign is empty ([$-804], [$-F800]). Colours and conditions ([Red], [>100]) mean nothing here.
struct BracketMeaning {
    bool time = false;
    bool currency = false;
};

BracketMeaning ReadBracket(std::u16string_view inside) {
    BracketMeaning meaning;
    if (inside.empty())
        return meaning;
    if (inside[0] == u'$') {
        const std::size_t dash = inside.find(u'-');
        const std::u16string_view sign =
            inside.substr(1, dash == std::u16string_view::npos ? dash : dash - 1);
        meaning.currency = !sign.empty();
        return meaning;
    }
    const char16_t first = LowerAscii(inside[0]);
    if (first != u'h' && first != u'm' && first != u's')
        return meaning;
    for (char16_t c : inside)
        if (LowerAscii(c) != first)
            return meaning;
    meaning.time = true;
    return meaning;
}

}  // namespace

NumberKind ClassifyNumberFormat(std::u16string_view code) {
    bool date = false;
    bool currency = false;
    std::size_t i = 0;
    const std::size_t n = code.size();
    while (i < n) {
        const char16_t c = code[i];
        if (c == u';')
            break;  // only the first section (positive numbers) decides
        switch (c) {
            case u'"': {
                // Quoted text shows literally; a sign in it ("¥"#,##0, built-in 5) is currency.
                std::size_t end = i + 1;
                while (end < n && code[end] != u'"') {
                    if (IsCurrencySign(code[end]))
                        currency = true;
                    ++end;
                }
                i = end + 1;
                continue;
            }
            case u'\\':
                if (i + 1 < n && IsCurrencySign(code[i + 1]))
                    currency = true;
                i += 2;
                continue;
            case u'_':  // _x leaves the width of x; *x repeats x: neither shows x as a code
            case u'*':
                i += 2;
                continue;
            case u'[': {
                const std::size_t close = code.find(u']', i + 1);
                const std::size_t end = close == std::u16string_view::npos ? n : close;
                const BracketMeaning meaning = ReadBracket(code.substr(i + 1, end - i - 1));
                date = date || meaning.time;
                currency = currency || meaning.currency;
                i = end + 1;
                continue;
            }
            default:
                break;
        }
        if (IsCurrencySign(c)) {
            currency = true;
        } else if (StartsWithNoCase(code, i, u"am/pm")) {
            date = true;
            i += 5;
            continue;
        } else if (StartsWithNoCase(code, i, u"a/p")) {
            date = true;
            i += 3;
            continue;
        } else if (StartsWithNoCase(code, i, u"general")) {
            i += 7;
            continue;
        } else {
            switch (LowerAscii(c)) {
                case u'y':
                case u'm':
                case u'd':
                case u'h':
                case u's':
                    date = true;
                    break;
                default:
                    break;
            }
        }
        ++i;
    }
    // A date format shows a date even with a sign in it; the date wins.
    if (date)
        return NumberKind::Date;
    if (currency)
        return NumberKind::Currency;
    return NumberKind::Plain;
}

const std::u16string* NumberFormatTable::CodeOf(std::uint32_t id) const {
    if (auto it = fileCodes_.find(id); it != fileCodes_.end())
        return &it->second;
    for (const auto& [addedId, code] : added_)
        if (addedId == id)
            return &code;
    return nullptr;
}

NumberKind NumberFormatTable::KindOf(std::uint32_t id) const {
    if (const std::u16string* code = CodeOf(id))
        return ClassifyNumberFormat(*code);
    return BuiltInNumberFormatKind(static_cast<int>(id));
}

bool NumberFormatTable::IsGeneral(std::uint32_t id) const {
    if (const std::u16string* code = CodeOf(id))
        return util::EqualsIgnoringAsciiCase(*code, u"general");
    return id == 0;
}

std::uint32_t NumberFormatTable::IdForWritten(DateTimeKind kind, std::uint32_t freeFrom) {
    switch (kind) {
        case DateTimeKind::Date:
            return kWrittenDateFormatId;
        case DateTimeKind::Time:
            return kWrittenTimeFormatId;
        case DateTimeKind::DateTime:
            break;
    }
    std::uint32_t next = std::max(kFirstCustomFormatId, freeFrom);
    for (const auto& [id, code] : fileCodes_) {
        if (code == kWrittenDateTimeFormatCode)
            return id;
        next = std::max(next, id + 1);
    }
    for (const auto& [id, code] : added_) {
        if (code == kWrittenDateTimeFormatCode)
            return id;
        next = std::max(next, id + 1);
    }
    added_.emplace_back(next, std::u16string(kWrittenDateTimeFormatCode));
    return next;
}

void NumberFormatTable::Commit() {
    for (auto& [id, code] : added_)
        fileCodes_[id] = std::move(code);
    added_.clear();
}

NumberKind BuiltInNumberFormatKind(int formatId) {
    if ((formatId >= 14 && formatId <= 22) || (formatId >= 45 && formatId <= 47) ||
        (formatId >= 27 && formatId <= 36) || (formatId >= 50 && formatId <= 58))
        return NumberKind::Date;
    // 41 and 43 are the accounting formats without a sign; 42 and 44 carry the locale's sign.
    if ((formatId >= 5 && formatId <= 8) || formatId == 42 || formatId == 44)
        return NumberKind::Currency;
    return NumberKind::Plain;
}

}  // namespace spreadsheet
