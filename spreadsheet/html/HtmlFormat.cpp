#include "spreadsheet/html/HtmlFormat.h"

#include <QtGlobal>

#include "spreadsheet/html/HtmlTables.h"
#include "spreadsheet/readonly/TextDecoding.h"
#include "spreadsheet/readonly/WorkbookBuilder.h"
#include "util/Ascii.h"
#include "util/Tr.h"

namespace spreadsheet::html {
namespace {

constexpr readonly::FileKind kWebPage = {"web page (HTML)",
                                         QT_TRANSLATE_NOOP("spreadsheet", "a web page")};
// How far into the page a charset declaration is looked for (the head of a page saved by a
// spreadsheet or a report server carries its styles before it, now and then).
constexpr std::size_t kDeclarationWindow = 16 * 1024;

bool IsLabelCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
}

}  // namespace

std::optional<std::string> DeclaredHtmlEncoding(std::string_view bytes) {
    std::string head(bytes.substr(0, kDeclarationWindow));
    for (char& c : head)
        c = util::LowerAscii(c);
    for (std::size_t meta = head.find("<meta"); meta != std::string::npos;
         meta = head.find("<meta", meta + 5)) {
        const std::size_t end = head.find('>', meta);
        const std::string_view tag = std::string_view(head).substr(meta, end - meta);
        // charset="x" on its own or inside content="text/html; charset=x".
        for (std::size_t key = tag.find("charset"); key != std::string_view::npos;
             key = tag.find("charset", key + 7)) {
            std::size_t at = key + 7;
            while (at < tag.size() && (tag[at] == ' ' || tag[at] == '\t'))
                ++at;
            if (at >= tag.size() || tag[at] != '=')
                continue;
            ++at;
            while (at < tag.size() &&
                   (tag[at] == ' ' || tag[at] == '\t' || tag[at] == '"' || tag[at] == '\''))
                ++at;
            std::size_t labelEnd = at;
            while (labelEnd < tag.size() && IsLabelCharacter(tag[labelEnd]))
                ++labelEnd;
            if (auto encoding = readonly::EncodingForLabel(tag.substr(at, labelEnd - at)))
                return encoding;
        }
        if (end == std::string::npos)
            break;
    }
    return std::nullopt;
}

std::u16string DecodeHtmlPage(std::string_view bytes,
                              const std::optional<std::string>& transportCharset) {
    std::optional<std::string> encoding;
    if (transportCharset) {
        // "us-ascii" is what a saving program writes when it escapes every other character;
        // a page whose bytes are not ASCII after all says better in its <meta>.
        std::string label = *transportCharset;
        util::LowerAsciiInPlace(label);
        if (label != "us-ascii" && label != "ascii")
            encoding = readonly::EncodingForLabel(label);
    }
    if (!encoding)
        encoding = DeclaredHtmlEncoding(bytes);
    return readonly::DecodeText(bytes, std::move(encoding)).text;
}

std::unique_ptr<Workbook> LoadHtmlTables(const std::string& path, std::string_view bytes) {
    const std::u16string page = DecodeHtmlPage(bytes);
    readonly::WorkbookBuilder builder(path, kWebPage);
    Worksheet& sheet = builder.AddSheet(readonly::SheetNameFromPath(path));
    if (!ReadHtmlTables(page, builder, sheet)) {
        throw SpreadsheetError(
            util::Tr("html", "\"%1\" is a web page or XML document without a table, not a workbook")
                .Arg(path));
    }
    return builder.Finish();
}

}  // namespace spreadsheet::html
