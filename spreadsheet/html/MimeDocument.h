#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace spreadsheet::html {

// The MIME pieces of a single-file web page (MHTML, RFC 2557): a mail-style header block, then
// one HTML document or a multipart/related body whose parts are the page and what it links to.

// A header block: field names lower-cased, values with their folded lines joined.
struct MimeHeaders {
    std::vector<std::pair<std::string, std::string>> fields;
    // The first field of that (lower-case) name, or null.
    const std::string* Find(std::string_view lowerName) const;
};

// A Content-Type value: "type/subtype" lower-cased, and its parameters (names lower-cased,
// quotes removed).
struct ContentType {
    std::string mediaType;
    std::vector<std::pair<std::string, std::string>> parameters;
    std::optional<std::string> Parameter(std::string_view lowerName) const;
};
ContentType ParseContentType(std::string_view value);

// Reads the header block at the start of text, up to and including the empty line that ends it
// (or the end of text). Sets bodyStart to where the body begins. nullopt when the first line is
// no header field or the block is larger than any a page carries.
std::optional<MimeHeaders> ReadMimeHeaders(std::string_view text, std::size_t& bodyStart);

// True when bytes start as a single-file web page: a header block with a MIME-Version field
// and a Content-Type of multipart/related or text/html.
bool IsMimeWebPage(std::string_view bytes);

struct MimePart {
    MimeHeaders headers;
    std::string_view body;  // as in the file, still in its transfer encoding
};

// The parts of a multipart body between its boundary lines. A body cut off before its closing
// boundary gives the parts it holds. Stops after maxParts + 1 parts, so that the caller can
// refuse a body of more parts than it takes.
std::vector<MimePart> SplitMultipart(std::string_view body, std::string_view boundary,
                                     std::size_t maxParts);

// A part's body decoded from its Content-Transfer-Encoding: quoted-printable and base64 are
// decoded, anything else (7bit, 8bit, binary) is taken as it is.
std::string DecodeTransferEncoding(std::string_view body, std::string_view encoding);

}  // namespace spreadsheet::html
