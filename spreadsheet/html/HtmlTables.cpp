#include "spreadsheet/html/HtmlTables.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "spreadsheet/html/HtmlTokenizer.h"
#include "spreadsheet/readonly/WorkbookBuilder.h"

namespace spreadsheet::html {
namespace {

using Kind = HtmlToken::Kind;

// A browser's bounds on spans.
constexpr std::int64_t kMaxColspan = 1000;
constexpr std::int64_t kMaxRowspan = 65534;
// Covered places a page may make the reader step over: far more than the spans of any real
// page cover, and few enough that a megabyte of empty cells under full-width spans is refused
// at once rather than after billions of steps.
constexpr std::int64_t kMaxCoveredSteps = std::int64_t{1} << 26;

constexpr char16_t kNoBreakSpace = 0x00A0;

// Elements that a browser shows as blocks of their own: their start and end break the line.
constexpr std::string_view kBlockElements[] = {
    "address", "article", "aside",  "blockquote", "center",   "dd",         "details", "dialog",
    "dir",     "div",     "dl",     "dt",         "fieldset", "figcaption", "figure",  "footer",
    "form",    "h1",      "h2",     "h3",         "h4",       "h5",         "h6",      "header",
    "hgroup",  "hr",      "legend", "li",         "listing",  "main",       "menu",    "nav",
    "ol",      "p",       "pre",    "section",    "summary",  "ul",         "caption", "tr",
    "thead",   "tbody",   "tfoot"};
// Elements whose white space a browser shows as it stands.
constexpr std::string_view kPreformattedElements[] = {"pre", "listing", "textarea", "xmp",
                                                      "plaintext"};
// Raw-text elements whose content a page does not show.
constexpr std::string_view kHiddenTextElements[] = {"script",  "style",    "title",   "iframe",
                                                    "noembed", "noframes", "noscript"};

template <std::size_t N>
bool IsOneOf(const std::string& name, const std::string_view (&names)[N]) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool IsCollapsibleSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// A span attribute as a browser reads it: leading spaces, digits; anything else gives 1.
std::int64_t SpanValue(const std::u16string* value, std::int64_t limit) {
    if (!value)
        return 1;
    std::size_t i = 0;
    while (i < value->size() && IsCollapsibleSpace((*value)[i]))
        ++i;
    if (i < value->size() && (*value)[i] == u'+')
        ++i;
    std::int64_t n = 0;
    bool any = false;
    for (; i < value->size() && (*value)[i] >= u'0' && (*value)[i] <= u'9'; ++i) {
        n = std::min(n * 10 + ((*value)[i] - u'0'), limit);
        any = true;
    }
    return any && n > 0 ? n : 1;
}

// The text of one cell as a browser lays it out.
class CellText {
  public:
    void Text(std::u16string_view text, bool preformatted) {
        for (const char16_t c : text) {
            if (!preformatted && IsCollapsibleSpace(c)) {
                pendingSpace_ = true;
                continue;
            }
            Flush();
            text_ += c == kNoBreakSpace ? u' ' : c;
        }
    }
    // A space between two items that are not text (the cells of a nested table).
    void Space() { pendingSpace_ = true; }
    // The edge of a block: one line break between what comes before and after, however many
    // edges meet there.
    void BlockEdge() { pendingBreak_ = true; }
    // <br>: a line break of its own.
    void LineBreak() {
        if (pendingBreak_ && !text_.empty())
            text_ += u'\n';
        text_ += u'\n';
        pendingBreak_ = pendingSpace_ = false;
    }
    // The text without line breaks at either end (collapsible spaces never get there); a cell
    // that shows nothing but no-break spaces is empty.
    std::u16string Finish() {
        std::size_t begin = 0, end = text_.size();
        while (begin < end && text_[begin] == u'\n')
            ++begin;
        while (end > begin && text_[end - 1] == u'\n')
            --end;
        std::u16string out = text_.substr(begin, end - begin);
        if (out.find_first_not_of(u" \n") == std::u16string::npos)
            out.clear();
        text_.clear();
        pendingBreak_ = pendingSpace_ = false;
        return out;
    }

  private:
    void Flush() {
        if (!text_.empty() && text_.back() != u'\n') {
            if (pendingBreak_)
                text_ += u'\n';
            else if (pendingSpace_)
                text_ += u' ';
        }
        pendingBreak_ = pendingSpace_ = false;
    }

    std::u16string text_;
    bool pendingSpace_ = false;
    bool pendingBreak_ = false;
};

// Where the cells of the page's tables go, and their texts.
class TableReader {
  public:
    TableReader(readonly::WorkbookBuilder& builder, Worksheet& sheet)
        : builder_(builder), sheet_(sheet) {}

    void Read(std::u16string_view html) {
        HtmlTokenizer tokenizer(html);
        HtmlToken token;
        while (tokenizer.Next(token)) {
            if (token.kind == Kind::Text)
                OnText(token);
            else
                OnTag(token);
        }
        EndTable();
    }

    bool sawTable() const { return sawTable_; }

  private:
    void OnText(const HtmlToken& token) {
        if (!inCell_ || inCaption_ || IsOneOf(token.name, kHiddenTextElements))
            return;
        cell_.Text(token.text, preformatted_ > 0 || !token.name.empty());
    }

    void OnTag(const HtmlToken& token) {
        const bool start = token.kind == Kind::StartTag;
        const std::string& name = token.name;
        if (name == "table") {
            start ? OpenTable() : CloseTable();
        } else if (depth_ == 1 && (name == "td" || name == "th")) {
            EndCell();
            if (start)
                StartCell(token);
        } else if (depth_ == 1 && name == "tr") {
            EndCell();
            EndRow();
            if (start)
                StartRow();  // a row without cells is a row too
        } else if (depth_ == 1 && (name == "thead" || name == "tbody" || name == "tfoot")) {
            EndCell();
            EndRow();
        } else if (depth_ == 1 && name == "caption") {
            EndCell();
            EndRow();
            inCaption_ = start;
        } else if (!inCell_) {
            // Outside the cells, other tags change nothing.
        } else if (depth_ > 1 && (name == "td" || name == "th")) {
            cell_.Space();
        } else if (name == "br") {
            cell_.LineBreak();  // "</br>" too, as browsers take it
        } else if (IsOneOf(name, kBlockElements)) {
            cell_.BlockEdge();
        }
        if (IsOneOf(name, kPreformattedElements))
            preformatted_ = std::max(0, preformatted_ + (start ? 1 : -1));
    }

    void OpenTable() {
        if (depth_ == 0) {
            StartTable();
        } else if (depth_ == 1 && !inCell_) {
            // A table straight inside a table, not in a cell: the first one ends there.
            EndTable();
            StartTable();
        } else {
            ++depth_;  // nested in a cell: its text belongs to the cell
            cell_.BlockEdge();
        }
    }

    void CloseTable() {
        if (depth_ == 1) {
            EndTable();
        } else if (depth_ > 1) {
            --depth_;
            cell_.BlockEdge();
        }
    }

    void StartTable() {
        depth_ = 1;
        sawTable_ = true;
        rowCursor_ = nextTableRow_ - 1;
        tableBottom_ = rowCursor_;
        coveredUntil_.clear();
    }

    void EndTable() {
        if (depth_ == 0)
            return;
        EndCell();
        EndRow();
        depth_ = 0;
        inCaption_ = false;
        nextTableRow_ = std::max(tableBottom_, rowCursor_) + 1;
    }

    void StartRow() {
        row_ = ++rowCursor_;
        nextColumn_ = 1;
        tableBottom_ = std::max(tableBottom_, row_);
    }

    void EndRow() { row_ = 0; }

    void StartCell(const HtmlToken& token) {
        if (row_ == 0)
            StartRow();  // a cell with no <tr> opens a row
        std::int64_t column = nextColumn_;
        while (column <= static_cast<std::int64_t>(coveredUntil_.size()) &&
               coveredUntil_[static_cast<std::size_t>(column - 1)] >= row_) {
            ++column;
            if (++coveredSteps_ > kMaxCoveredSteps)
                builder_.Fail("has cells spanning more rows and columns than any sheet holds");
        }
        const std::int64_t colspan = SpanValue(token.Attribute("colspan"), kMaxColspan);
        const std::int64_t rowspan = SpanValue(token.Attribute("rowspan"), kMaxRowspan);
        if (rowspan > 1) {
            // Only columns inside the grid need remembering; a value beyond it is refused.
            const auto last = static_cast<std::size_t>(
                std::min<std::int64_t>(column + colspan - 1, readonly::kMaxColumns));
            if (coveredUntil_.size() < last)
                coveredUntil_.resize(last, 0);
            for (std::int64_t c = column; c <= static_cast<std::int64_t>(last); ++c) {
                auto& until = coveredUntil_[static_cast<std::size_t>(c - 1)];
                until = std::max(until, row_ + rowspan - 1);
            }
            tableBottom_ = std::max(tableBottom_, row_ + rowspan - 1);
        }
        cellRow_ = row_;
        cellColumn_ = column;
        nextColumn_ = column + colspan;
        inCell_ = true;
    }

    void EndCell() {
        if (!inCell_)
            return;
        inCell_ = false;
        std::u16string text = cell_.Finish();
        if (text.empty())
            return;
        const auto clamp = [](std::int64_t n, std::int32_t limit) {
            return static_cast<std::int32_t>(std::min<std::int64_t>(n, std::int64_t{limit} + 1));
        };
        builder_.PutText(sheet_, clamp(cellRow_, readonly::kMaxRows),
                         clamp(cellColumn_, readonly::kMaxColumns), std::move(text));
    }

    readonly::WorkbookBuilder& builder_;
    Worksheet& sheet_;
    bool sawTable_ = false;
    int depth_ = 0;  // how deep in tables; the outermost one's cells are the sheet's
    bool inCaption_ = false;
    int preformatted_ = 0;
    std::int64_t nextTableRow_ = 1;
    std::int64_t rowCursor_ = 0;    // the last row begun
    std::int64_t tableBottom_ = 0;  // the last row the table reaches, its spans included
    std::int64_t row_ = 0;          // the open row, 0 for none
    std::int64_t nextColumn_ = 1;
    // By column: the last row a rowspan from above covers.
    std::vector<std::int64_t> coveredUntil_;
    std::int64_t coveredSteps_ = 0;  // covered places stepped over, in the whole page
    bool inCell_ = false;
    std::int64_t cellRow_ = 0, cellColumn_ = 0;
    CellText cell_;
};

}  // namespace

bool ReadHtmlTables(std::u16string_view html, readonly::WorkbookBuilder& builder,
                    Worksheet& sheet) {
    TableReader reader(builder, sheet);
    reader.Read(html);
    return reader.sawTable();
}

}  // namespace spreadsheet::html
