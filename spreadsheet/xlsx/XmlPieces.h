#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace spreadsheet::xlsx {

// Finding places in a part's markup that is read a piece at a time, before it is parsed: the
// parts read so (a worksheet's cells, the shared strings) are long lists of sibling elements
// that never nest in themselves, so each piece cut at an element's start tag parses alone.

// True for a character that ends an element's name in a tag.
inline bool EndsElementName(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
}

// The qualified name of the first element in `text` (past the declaration, comments and
// processing instructions), or "".
std::string FirstElementName(std::string_view text);

// Where the start tag of an element with this local name begins ('<'), its prefix with the
// colon ("x:" or "") in `prefix`; npos when the text holds none.
std::size_t FindStartTag(std::string_view text, std::string_view localName, std::string& prefix);

// Where the last start tag `tagStart` ("<row", "<x:si") begins after the text's first
// character; npos when there is none.
std::size_t LastStartTagAfterFirst(std::string_view text, std::string_view tagStart);

}  // namespace spreadsheet::xlsx
