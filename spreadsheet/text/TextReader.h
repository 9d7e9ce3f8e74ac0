#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace spreadsheet::text {

// The field delimiter of a delimited text: tab, comma or semicolon, whichever the first line
// that holds any of them (outside quotes) holds most often, a tab before a comma before a
// semicolon when they are as many. Zero when no line has any: every line is one field.
char16_t DetectDelimiter(std::u16string_view text);

// Reads delimited text as RFC 4180 has it, the way a spreadsheet opens it: a field that starts
// with a double quote runs to the next lone one, with "" standing for one quote and delimiters
// and line breaks inside it kept (a line break inside as LF); what follows a closing quote up to
// the delimiter is kept as it stands. A CR, an LF or a CR LF ends a record. Every non-empty field
// is handed over with its 1-based row and column, in file order.
using FieldSink = std::function<void(std::int64_t row, std::int64_t column, std::u16string field)>;
void ReadDelimitedText(std::u16string_view text, char16_t delimiter, const FieldSink& sink);

}  // namespace spreadsheet::text
