#include "spreadsheet/readonly/FileSniffing.h"

#include <string>

#include "spreadsheet/readonly/TextDecoding.h"
#include "spreadsheet/readonly/XmlFile.h"
#include "util/Utf.h"

namespace spreadsheet::readonly {
namespace {

// The start of the file that decides; the root element of an XML spreadsheet lies well within.
constexpr std::size_t kSniffWindow = 16 * 1024;

constexpr std::string_view kXmlSpreadsheetNamespace =
    "urn:schemas-microsoft-com:office:spreadsheet";
constexpr std::string_view kOpenDocumentOfficeNamespace =
    "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kExcelSheetProgId = "progid=\"Excel.Sheet\"";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The first characters of the file as UTF-8 (enough of them for the markup tests).
std::string Prefix(std::string_view bytes) {
    const auto mark = FindByteOrderMark(bytes);
    if (mark && std::string_view(mark->encoding).starts_with("UTF-16")) {
        // An even number of bytes, so that no half character is decoded.
        const std::size_t length =
            std::min(bytes.size(), mark->size + 2 * kSniffWindow) & ~std::size_t{1};
        return util::Utf16ToUtf8(DecodeText(bytes.substr(0, length)).text);
    }
    if (mark)
        bytes.remove_prefix(mark->size);
    // Markup is ASCII in every other encoding a file may have here.
    return std::string(bytes.substr(0, kSniffWindow));
}

// Past the prolog: the XML declaration and other processing instructions, comments and a
// document type. Returns where the first element's '<' is, or npos.
std::size_t RootElementStart(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsSpace(text[at]))
            ++at;
        if (text.substr(at).starts_with("<?")) {
            at = text.find("?>", at);
        } else if (text.substr(at).starts_with("<!--")) {
            at = text.find("-->", at);
        } else if (text.substr(at).starts_with("<!")) {
            // A document type, perhaps with an internal subset in brackets.
            at = text.find_first_of("[>", at);
            if (at != std::string_view::npos && text[at] == '[')
                at = text.find(']', at);
        } else {
            return at < text.size() && text[at] == '<' ? at : std::string_view::npos;
        }
        if (at == std::string_view::npos)
            return at;
        // An unclosed declaration ends the prolog; never start over from the beginning.
        at = text.find('>', at);
        if (at == std::string_view::npos)
            return at;
        ++at;
    }
    return std::string_view::npos;
}

}  // namespace

TextFileKind SniffTextFile(std::string_view bytes) {
    const std::string prefix = Prefix(bytes);
    const std::string_view text(prefix);
    std::size_t first = 0;
    while (first < text.size() && IsSpace(text[first]))
        ++first;
    // Markup starts with '<' and a name, '!', '?' or '/'; "<5,10" is a text.
    if (first + 1 >= text.size() || text[first] != '<' ||
        !(IsAsciiLetter(text[first + 1]) || text[first + 1] == '!' || text[first + 1] == '?' ||
          text[first + 1] == '/')) {
        return TextFileKind::Text;
    }
    const std::size_t root = RootElementStart(text.substr(first));
    if (root == std::string_view::npos)
        return TextFileKind::Markup;
    const std::string_view prolog = text.substr(first, root);
    const std::string_view rootTag =
        text.substr(first + root, text.find('>', first + root) - first - root);
    std::size_t nameEnd = 1;
    while (nameEnd < rootTag.size() && !IsSpace(rootTag[nameEnd]) && rootTag[nameEnd] != '/' &&
           rootTag[nameEnd] != '>')
        ++nameEnd;
    const std::string name(rootTag.substr(1, nameEnd - 1));
    const std::string_view local = LocalNameOf(name.c_str());
    if (local == "Workbook" && (rootTag.find(kXmlSpreadsheetNamespace) != std::string_view::npos ||
                                prolog.find(kExcelSheetProgId) != std::string_view::npos)) {
        return TextFileKind::XmlSpreadsheet;
    }
    if (local == "document" && rootTag.find(kOpenDocumentOfficeNamespace) != std::string_view::npos)
        return TextFileKind::FlatOpenDocument;
    return TextFileKind::Markup;
}

}  // namespace spreadsheet::readonly
