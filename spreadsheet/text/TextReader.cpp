#include "spreadsheet/text/TextReader.h"

#include <array>

namespace spreadsheet::text {
namespace {

constexpr char16_t kQuote = u'"';
// The delimiters looked for, the first winning a tie.
constexpr std::array<char16_t, 3> kDelimiters = {u'\t', u',', u';'};
// How many lines may come before the first that holds a delimiter (a title, say).
constexpr int kLinesToFindDelimiter = 1000;

bool IsLineBreak(char16_t c) {
    return c == u'\r' || c == u'\n';
}

// Steps past the line break at text[at] (CR LF counts as one).
std::size_t PastLineBreak(std::u16string_view text, std::size_t at) {
    if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n')
        return at + 2;
    return at + 1;
}

}  // namespace

char16_t DetectDelimiter(std::u16string_view text) {
    std::size_t at = 0;
    for (int line = 0; line < kLinesToFindDelimiter && at < text.size(); ++line) {
        std::array<std::size_t, kDelimiters.size()> counts{};
        // As the reader quotes: a quote opens a quoted field only where a field may start (at
        // the line's start or after a would-be delimiter); "" inside it is one quote.
        bool quoted = false, fieldStart = true;
        while (at < text.size() && (quoted || !IsLineBreak(text[at]))) {
            const char16_t c = text[at++];
            if (quoted) {
                if (c == kQuote && at < text.size() && text[at] == kQuote)
                    ++at;
                else if (c == kQuote)
                    quoted = false;
                continue;
            }
            if (c == kQuote && fieldStart) {
                quoted = true;
                continue;
            }
            fieldStart = false;
            for (std::size_t d = 0; d < kDelimiters.size(); ++d) {
                if (c == kDelimiters[d]) {
                    ++counts[d];
                    fieldStart = true;
                }
            }
        }
        std::size_t best = 0;
        for (std::size_t d = 1; d < kDelimiters.size(); ++d)
            if (counts[d] > counts[best])
                best = d;
        if (counts[best] > 0)
            return kDelimiters[best];
        if (at < text.size())
            at = PastLineBreak(text, at);
    }
    return 0;
}

void ReadDelimitedText(std::u16string_view text, char16_t delimiter, const FieldSink& sink) {
    std::int64_t row = 1, column = 1;
    std::size_t at = 0;
    const std::size_t size = text.size();
    auto endsField = [&](char16_t c) { return c == delimiter || IsLineBreak(c); };
    std::u16string field;
    while (at < size) {
        field.clear();
        if (text[at] == kQuote) {
            ++at;
            while (at < size) {
                const char16_t c = text[at];
                if (c == kQuote) {
                    if (at + 1 < size && text[at + 1] == kQuote) {
                        field += kQuote;
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                if (IsLineBreak(c)) {
                    field += u'\n';
                    at = PastLineBreak(text, at);
                    continue;
                }
                field += c;
                ++at;
            }
        }
        // An unquoted field, or what follows a closing quote: up to the delimiter or line end.
        const std::size_t from = at;
        while (at < size && !endsField(text[at]))
            ++at;
        field.append(text.substr(from, at - from));
        if (!field.empty())
            sink(row, column, std::move(field));
        if (at >= size)
            break;
        if (text[at] == delimiter) {
            ++column;
            ++at;
            // A delimiter at the very end still opens an (empty) last field: nothing to hand on.
        } else {
            at = PastLineBreak(text, at);
            ++row;
            column = 1;
        }
    }
}

}  // namespace spreadsheet::text
