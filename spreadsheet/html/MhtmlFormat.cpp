#include "spreadsheet/html/MhtmlFormat.h"

#include <QtGlobal>
#include <optional>
#include <vector>

#include "spreadsheet/html/HtmlFormat.h"
#include "spreadsheet/html/HtmlTables.h"
#include "spreadsheet/html/MimeDocument.h"
#include "spreadsheet/readonly/WorkbookBuilder.h"
#include "util/Ascii.h"
#include "util/Tr.h"
#include "util/Utf.h"

namespace spreadsheet::html {
namespace {

constexpr readonly::FileKind kSingleFileWebPage = {
    "single-file web page (MHTML)", QT_TRANSLATE_NOOP("spreadsheet", "a single-file web page")};
// A page with its pictures and styles has tens of parts; a spreadsheet's, one per sheet more.
constexpr std::size_t kMaxParts = 65536;

std::string LowerCopy(std::string_view text) {
    std::string lower(text);
    util::LowerAsciiInPlace(lower);
    return lower;
}

std::string_view LastComponent(std::string_view location) {
    const std::size_t slash = location.find_last_of("/\\");
    return slash == std::string_view::npos ? location : location.substr(slash + 1);
}

std::string_view WithoutAngles(std::string_view id) {
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>')
        return id.substr(1, id.size() - 2);
    return id;
}

ContentType TypeOf(const MimeHeaders& headers) {
    const std::string* value = headers.Find("content-type");
    return ParseContentType(value != nullptr ? *value : "text/plain");
}

bool IsHtml(const MimeHeaders& headers) {
    return TypeOf(headers).mediaType == "text/html";
}

// A part's page: its body decoded from the transfer encoding, read in the part's charset.
std::u16string PageOf(const MimeHeaders& headers, std::string_view body) {
    const std::string* transfer = headers.Find("content-transfer-encoding");
    const std::string bytes = DecodeTransferEncoding(body, transfer != nullptr ? *transfer : "");
    return DecodeHtmlPage(bytes, TypeOf(headers).Parameter("charset"));
}

bool HoldsTable(std::u16string_view page) {
    static constexpr std::u16string_view kTable = u"<table";
    for (std::size_t at = page.find(u'<'); at != std::u16string_view::npos;
         at = page.find(u'<', at + 1))
        if (util::EqualsIgnoringAsciiCase(page.substr(at, kTable.size()), kTable))
            return true;
    return false;
}

// The five references a sheet name in the list may hold; others stay as they are.
std::string DecodeBasicReferences(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kReferences[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        for (const auto& [reference, character] : kReferences) {
            if (text.substr(i).starts_with(reference)) {
                out += character;
                i += reference.size() - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[i];
    }
    return out;
}

struct ListedSheet {
    std::string name;  // UTF-8
    std::string source;
};

// The worksheets a spreadsheet's frame set lists in its <x:ExcelWorksheets> island, in order:
// each one's <x:Name> and <x:WorksheetSource HRef="...">.
std::vector<ListedSheet> ListedSheets(std::u16string_view page) {
    const std::string text = util::Utf16ToUtf8(page);
    const std::string lower = LowerCopy(text);
    auto between = [&](std::size_t from, std::size_t to, std::string_view open,
                       std::string_view close) -> std::optional<std::string> {
        const std::size_t start = lower.find(open, from);
        if (start == std::string::npos || start >= to)
            return std::nullopt;
        const std::size_t end = lower.find(close, start + open.size());
        if (end == std::string::npos || end > to)
            return std::nullopt;
        return text.substr(start + open.size(), end - start - open.size());
    };
    std::vector<ListedSheet> sheets;
    static constexpr std::string_view kOpen = "<x:excelworksheet>";
    static constexpr std::string_view kClose = "</x:excelworksheet>";
    for (std::size_t at = lower.find(kOpen); at != std::string::npos && sheets.size() <= kMaxParts;
         at = lower.find(kOpen, at + kOpen.size())) {
        const std::size_t end = std::min(lower.find(kClose, at), lower.size());
        ListedSheet sheet;
        sheet.name = DecodeBasicReferences(between(at, end, "<x:name>", "</x:name>").value_or(""));
        const std::size_t source = lower.find("<x:worksheetsource", at);
        if (source < end)
            sheet.source =
                DecodeBasicReferences(between(source, end, "href=\"", "\"").value_or(""));
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

// The part a reference from the root page leads to: "cid:ID" by its Content-ID, anything else
// by the last component of its Content-Location.
const MimePart* FindPart(const std::vector<MimePart>& parts, std::string_view reference) {
    if (reference.empty())
        return nullptr;
    if (util::EqualsIgnoringAsciiCase(reference.substr(0, 4), std::string_view("cid:"))) {
        const std::string_view id = reference.substr(4);
        for (const MimePart& part : parts)
            if (const std::string* partId = part.headers.Find("content-id"))
                if (WithoutAngles(*partId) == id)
                    return &part;
        return nullptr;
    }
    const std::string_view name = LastComponent(reference);
    for (const MimePart& part : parts)
        if (const std::string* location = part.headers.Find("content-location"))
            if (util::EqualsIgnoringAsciiCase(LastComponent(*location), name))
                return &part;
    return nullptr;
}

const MimePart* RootPart(const std::vector<MimePart>& parts, const ContentType& type) {
    if (parts.empty())
        return nullptr;
    if (const std::optional<std::string> start = type.Parameter("start"))
        if (const MimePart* root = FindPart(parts, "cid:" + std::string(WithoutAngles(*start))))
            return root;
    return &parts.front();
}

[[noreturn]] void FailWithoutTable(const std::string& path) {
    throw SpreadsheetError(
        util::Tr("html", "\"%1\" is a single-file web page without a table, not a workbook")
            .Arg(path));
}

// One worksheet named after the file from a page that holds a table.
std::unique_ptr<Workbook> LoadOnePage(const std::string& path, std::u16string_view page,
                                      readonly::WorkbookBuilder& builder) {
    Worksheet& sheet = builder.AddSheet(readonly::SheetNameFromPath(path));
    if (!ReadHtmlTables(page, builder, sheet))
        FailWithoutTable(path);
    return builder.Finish();
}

}  // namespace

bool IsSingleFileWebPage(std::string_view bytes) {
    return IsMimeWebPage(bytes);
}

std::unique_ptr<Workbook> LoadSingleFileWebPage(const std::string& path, std::string_view bytes) {
    std::size_t bodyStart = 0;
    const std::optional<MimeHeaders> headers = ReadMimeHeaders(bytes, bodyStart);
    if (!headers)
        FailWithoutTable(path);
    const std::string_view body = bytes.substr(bodyStart);
    readonly::WorkbookBuilder builder(path, kSingleFileWebPage);
    const ContentType type = TypeOf(*headers);
    if (type.mediaType == "text/html")
        return LoadOnePage(path, PageOf(*headers, body), builder);

    const std::vector<MimePart> parts =
        SplitMultipart(body, type.Parameter("boundary").value_or(""), kMaxParts);
    if (parts.size() > kMaxParts) {
        throw SpreadsheetError(util::Tr("html",
                                        "\"%1\" is a single-file web page of more than %2 parts, "
                                        "more than this application reads")
                                   .Arg(path)
                                   .Arg(kMaxParts));
    }
    const MimePart* root = RootPart(parts, type);
    if (root != nullptr && IsHtml(root->headers)) {
        const std::u16string page = PageOf(root->headers, root->body);
        if (HoldsTable(page))
            return LoadOnePage(path, page, builder);
        // A spreadsheet's frame set: its sheets, each from its own part.
        const std::vector<ListedSheet> listed = ListedSheets(page);
        for (std::size_t i = 0; i < listed.size(); ++i) {
            std::u16string name = util::Utf8ToUtf16(listed[i].name);
            if (name.empty())
                name = u"Sheet" + util::Utf8ToUtf16(std::to_string(i + 1));
            Worksheet& sheet = builder.AddSheet(std::move(name));
            const MimePart* part = FindPart(parts, listed[i].source);
            if (part != nullptr && IsHtml(part->headers))
                ReadHtmlTables(PageOf(part->headers, part->body), builder, sheet);
        }
        if (!listed.empty())
            return builder.Finish();
    }
    for (const MimePart& part : parts) {
        if (&part == root || !IsHtml(part.headers))
            continue;
        const std::u16string page = PageOf(part.headers, part.body);
        if (HoldsTable(page))
            return LoadOnePage(path, page, builder);
    }
    FailWithoutTable(path);
}

}  // namespace spreadsheet::html
