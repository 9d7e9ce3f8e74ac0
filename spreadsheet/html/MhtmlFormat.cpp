#include "spreadsheet/html/MhtmlFormat.h"

#include <QtGlobal>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "spreadsheet/html/HtmlFormat.h"
#include "spreadsheet/html/HtmlTables.h"
#include "spreadsheet/html/HtmlTokenizer.h"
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

// The text with its character references decoded, as the page's own text is.
std::u16string DecodeReferences(std::u16string_view text) {
    std::u16string out;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == u'&') {
            at = DecodeCharacterReference(text, at, false, out);
        } else {
            out += text[at++];
        }
    }
    return out;
}

struct ListedSheet {
    std::u16string name;
    std::string source;
};

// The worksheets a spreadsheet's frame set lists in its <x:ExcelWorksheets> island, in order:
// each one's <x:Name> and <x:WorksheetSource HRef="...">. The island sits in a conditional
// comment, out of the tokenizer's sight, so it is looked for in the text.
std::vector<ListedSheet> ListedSheets(std::u16string_view page) {
    std::u16string lower(page);
    for (char16_t& c : lower)
        c = util::LowerAscii(c);
    static constexpr std::u16string_view kOpen = u"<x:excelworksheet>";
    static constexpr std::u16string_view kClose = u"</x:excelworksheet>";
    std::vector<ListedSheet> sheets;
    std::size_t at = lower.find(kOpen);
    while (at != std::u16string::npos && sheets.size() <= kMaxParts) {
        // Every look stays within this entry, up to the next one: one pass over the page.
        const std::size_t next = lower.find(kOpen, at + kOpen.size());
        const std::size_t blockEnd = std::min(next, lower.size());
        const std::u16string_view block = std::u16string_view(lower).substr(at, blockEnd - at);
        const std::u16string_view original = page.substr(at, blockEnd - at);
        const std::u16string_view entry = block.substr(0, block.find(kClose));
        auto between = [&](std::size_t from, std::u16string_view open,
                           std::u16string_view close) -> std::u16string_view {
            const std::size_t start = entry.find(open, from);
            if (start == std::u16string_view::npos)
                return {};
            const std::size_t end = entry.find(close, start + open.size());
            if (end == std::u16string_view::npos)
                return {};
            return original.substr(start + open.size(), end - start - open.size());
        };
        ListedSheet sheet;
        sheet.name = DecodeReferences(between(0, u"<x:name>", u"</x:name>"));
        const std::size_t source = entry.find(u"<x:worksheetsource");
        if (source != std::u16string_view::npos)
            sheet.source = util::Utf16ToUtf8(DecodeReferences(between(source, u"href=\"", u"\"")));
        sheets.push_back(std::move(sheet));
        at = next;
    }
    return sheets;
}

// The parts by what a reference from the root page names: "cid:ID" a part's Content-ID,
// anything else the last component of its Content-Location (letter case aside). The first part
// of a name wins.
class PartIndex {
  public:
    explicit PartIndex(const std::vector<MimePart>& parts) {
        for (const MimePart& part : parts) {
            if (const std::string* id = part.headers.Find("content-id"))
                byId_.emplace(std::string(WithoutAngles(*id)), &part);
            if (const std::string* location = part.headers.Find("content-location"))
                byName_.emplace(LowerCopy(LastComponent(*location)), &part);
        }
    }

    const MimePart* Find(std::string_view reference) const {
        if (reference.size() > 4 &&
            util::EqualsIgnoringAsciiCase(reference.substr(0, 4), std::string_view("cid:"))) {
            const auto it = byId_.find(std::string(reference.substr(4)));
            return it == byId_.end() ? nullptr : it->second;
        }
        const auto it = byName_.find(LowerCopy(LastComponent(reference)));
        return reference.empty() || it == byName_.end() ? nullptr : it->second;
    }

  private:
    std::unordered_map<std::string, const MimePart*> byId_, byName_;
};

const MimePart* RootPart(const std::vector<MimePart>& parts, const PartIndex& index,
                         const ContentType& type) {
    if (parts.empty())
        return nullptr;
    if (const std::optional<std::string> start = type.Parameter("start"))
        if (const MimePart* root = index.Find("cid:" + std::string(WithoutAngles(*start))))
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
    const PartIndex index(parts);
    const MimePart* root = RootPart(parts, index, type);
    if (root != nullptr && IsHtml(root->headers)) {
        const std::u16string page = PageOf(root->headers, root->body);
        if (HoldsTable(page))
            return LoadOnePage(path, page, builder);
        // A spreadsheet's frame set: its sheets, each from its own part.
        const std::vector<ListedSheet> listed = ListedSheets(page);
        std::unordered_set<const MimePart*> read;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            std::u16string name = listed[i].name;
            if (name.empty())
                name = u"Sheet" + util::Utf8ToUtf16(std::to_string(i + 1));
            Worksheet& sheet = builder.AddSheet(std::move(name));
            // A part is read once: a list naming it again gets an empty sheet, so a hostile
            // list cannot make the reader decode one large part over and over.
            const MimePart* part = index.Find(listed[i].source);
            if (part != nullptr && IsHtml(part->headers) && read.insert(part).second)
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
