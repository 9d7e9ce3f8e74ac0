#include "spreadsheet/ods/OdsReader.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spreadsheet/readonly/FileValues.h"
#include "spreadsheet/readonly/WorkbookBuilder.h"
#include "spreadsheet/readonly/XmlFile.h"
#include "util/Utf.h"

namespace spreadsheet::ods {
namespace {

constexpr std::string_view kOfficeNamespace = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTableNamespace = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kTextNamespace = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kStyleNamespace = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr std::string_view kDrawNamespace = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
constexpr std::string_view kCalcExtensionNamespace =
    "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";

// Spaces that one <text:s> may stand for, and that all of them in a workbook may add: a file
// of a million "<text:s text:c='99999999'/>" must not take the memory of a hundred terabytes.
constexpr std::int64_t kMaxSpacesPerElement = 32767;
constexpr std::int64_t kMaxRepeatedSpaces = std::int64_t{1} << 26;

// The names the reader looks for, with the prefixes the document binds to their namespaces
// (the usual ones when the root declares none).
struct Names {
    explicit Names(pugi::xml_node root)
        : office(Prefix(root, kOfficeNamespace, "office:")),
          table(Prefix(root, kTableNamespace, "table:")),
          text(Prefix(root, kTextNamespace, "text:")),
          style(Prefix(root, kStyleNamespace, "style:")),
          draw(Prefix(root, kDrawNamespace, "draw:")),
          calcext(Prefix(root, kCalcExtensionNamespace, "calcext:")) {}

    static std::string Prefix(pugi::xml_node root, std::string_view uri, const char* usual) {
        return readonly::NamespacePrefix(root, uri).value_or(usual);
    }

    const std::string office, table, text, style, draw, calcext;

    const std::string automaticStyles = office + "automatic-styles";
    const std::string body = office + "body";
    const std::string spreadsheet = office + "spreadsheet";
    const std::string valueType = office + "value-type";
    const std::string value = office + "value";
    const std::string dateValue = office + "date-value";
    const std::string timeValue = office + "time-value";
    const std::string booleanValue = office + "boolean-value";
    const std::string stringValue = office + "string-value";
    const std::string annotation = office + "annotation";
    const std::string tableElement = table + "table";
    const std::string row = table + "table-row";
    const std::string cell = table + "table-cell";
    const std::string coveredCell = table + "covered-table-cell";
    const std::string headerRows = table + "table-header-rows";
    const std::string rowGroup = table + "table-row-group";
    const std::string rows = table + "table-rows";
    const std::string rowsRepeated = table + "number-rows-repeated";
    const std::string columnsRepeated = table + "number-columns-repeated";
    const std::string tableName = table + "name";
    const std::string formula = table + "formula";
    const std::string tableStyleName = table + "style-name";
    const std::string display = table + "display";
    const std::string paragraph = text + "p";
    const std::string heading = text + "h";
    const std::string spaces = text + "s";
    const std::string spaceCount = text + "c";
    const std::string tab = text + "tab";
    const std::string lineBreak = text + "line-break";
    const std::string noteBody = text + "note-body";
    const std::string rubyText = text + "ruby-text";
    const std::string styleElement = style + "style";
    const std::string styleName = style + "name";
    const std::string tableProperties = style + "table-properties";
    const std::string extendedValueType = calcext + "value-type";
};

bool Named(pugi::xml_node node, const std::string& name) {
    return node.type() == pugi::node_element && name == node.name();
}

// A repeat count: digits, at least 1; anything else counts once.
std::int64_t RepeatCount(pugi::xml_attribute attribute) {
    const std::string_view text = attribute.value();
    std::int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 1;
        n = std::min<std::int64_t>(n * 10 + (c - '0'), std::int64_t{1} << 40);
    }
    return n > 0 ? n : 1;
}

// The text of one paragraph, white space collapsed as the format says: runs of spaces, tabs and
// line ends are one space, none at the paragraph's start or end; <text:s>, <text:tab> and
// <text:line-break> stand for what they name.
class ParagraphText {
  public:
    void Characters(std::string_view characters) {
        for (char c : characters) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                // Not at the start, and not after a space, tab or line break of its own.
                pendingSpace_ = !text_.empty() && text_.back() != ' ' && text_.back() != '\t' &&
                                text_.back() != '\n';
                continue;
            }
            Flush();
            text_ += c;
        }
    }
    void Append(std::string_view literal) {
        Flush();
        text_ += literal;
    }
    std::string Finish() { return std::move(text_); }

  private:
    void Flush() {
        if (pendingSpace_)
            text_ += ' ';
        pendingSpace_ = false;
    }
    std::string text_;
    bool pendingSpace_ = false;
};

class Reader {
  public:
    Reader(pugi::xml_node root, readonly::WorkbookBuilder& builder)
        : root_(root), names_(root), builder_(builder) {}

    void Read() {
        FindHiddenTableStyles();
        pugi::xml_node spreadsheet =
            root_.child(names_.body.c_str()).child(names_.spreadsheet.c_str());
        if (!spreadsheet)
            builder_.Fail("is no OpenDocument spreadsheet: its content has no office:spreadsheet");
        int number = 0;
        for (pugi::xml_node table : spreadsheet.children(names_.tableElement.c_str()))
            ReadTable(table, ++number);
    }

  private:
    void FindHiddenTableStyles() {
        for (pugi::xml_node style :
             root_.child(names_.automaticStyles.c_str()).children(names_.styleElement.c_str())) {
            if (std::string_view(style.child(names_.tableProperties.c_str())
                                     .attribute(names_.display.c_str())
                                     .value()) == "false")
                hiddenStyles_.insert(style.attribute(names_.styleName.c_str()).value());
        }
    }

    void ReadTable(pugi::xml_node table, int number) {
        std::u16string name = util::Utf8ToUtf16(table.attribute(names_.tableName.c_str()).value());
        if (name.empty())
            name = u"Sheet" + util::Utf8ToUtf16(std::to_string(number));
        const bool hidden =
            hiddenStyles_.count(table.attribute(names_.tableStyleName.c_str()).value()) != 0;
        Worksheet& sheet = builder_.AddSheet(
            std::move(name), hidden ? SheetVisibility::Hidden : SheetVisibility::Visible);
        std::int64_t row = 1;
        // Rows stand in the table or in row groups and header rows, nested to any depth.
        readonly::ForEachDescendant(table, [&](pugi::xml_node node) {
            if (Named(node, names_.row)) {
                row = ReadRow(sheet, node, row);
                return false;
            }
            return Named(node, names_.headerRows) || Named(node, names_.rowGroup) ||
                   Named(node, names_.rows);
        });
    }

    // Reads a row element (repeated as it says) at `row`; returns the row after it.
    std::int64_t ReadRow(Worksheet& sheet, pugi::xml_node element, std::int64_t row) {
        const std::int64_t repeat = RepeatCount(element.attribute(names_.rowsRepeated.c_str()));
        std::vector<std::pair<std::int32_t, Cell>> cells;
        std::int64_t column = 1;
        for (pugi::xml_node c : element.children()) {
            if (!Named(c, names_.cell) && !Named(c, names_.coveredCell))
                continue;
            const std::int64_t columns = RepeatCount(c.attribute(names_.columnsRepeated.c_str()));
            if (const std::optional<Cell> cell = ReadCell(c)) {
                if (column + columns - 1 > readonly::kMaxColumns)
                    builder_.Fail("has a value in column " + std::to_string(column + columns - 1) +
                                  ", beyond the last column of a worksheet (" +
                                  std::to_string(readonly::kMaxColumns) + ")");
                builder_.ExpectCells(static_cast<std::uint64_t>(cells.size() + columns));
                for (std::int64_t k = 0; k < columns; ++k)
                    cells.emplace_back(static_cast<std::int32_t>(column + k), *cell);
            }
            column += columns;
        }
        if (!cells.empty()) {
            // A repeated row of values is spelled out; refuse at once what would not fit.
            builder_.ExpectCells(static_cast<std::uint64_t>(cells.size()) *
                                 static_cast<std::uint64_t>(repeat));
            for (std::int64_t k = 0; k < repeat; ++k) {
                const auto at = static_cast<std::int32_t>(
                    std::min<std::int64_t>(row + k, std::int64_t{readonly::kMaxRows} + 1));
                for (const auto& [col, cell] : cells)
                    builder_.Put(sheet, at, col, cell);
            }
        }
        return row + repeat;
    }

    std::optional<Cell> ReadCell(pugi::xml_node element) {
        const std::string_view type = element.attribute(names_.valueType.c_str()).value();
        Cell cell;
        if (std::string_view(element.attribute(names_.extendedValueType.c_str()).value()) ==
            "error") {
            const std::string text = CellText(element);
            if (const auto error = readonly::CellErrorFromName(text)) {
                cell.type = CellType::Error;
                cell.payload = static_cast<std::uint32_t>(*error);
                return cell;
            }
            return TextCell(text);
        }
        std::optional<double> number;
        std::uint32_t style = readonly::kGeneralStyle;
        if (type == "float" || type == "percentage") {
            number = readonly::ParseNumber(element.attribute(names_.value.c_str()).value());
        } else if (type == "currency") {
            number = readonly::ParseNumber(element.attribute(names_.value.c_str()).value());
            style = readonly::kCurrencyStyle;
        } else if (type == "date") {
            number = readonly::SerialFromIsoDateTime(
                element.attribute(names_.dateValue.c_str()).value(), false);
            style = readonly::kDateStyle;
        } else if (type == "time") {
            number =
                readonly::DaysFromIsoDuration(element.attribute(names_.timeValue.c_str()).value());
            style = readonly::kDateStyle;
        } else if (type == "boolean") {
            const std::string_view value = element.attribute(names_.booleanValue.c_str()).value();
            if (value == "true" || value == "false" || value == "1" || value == "0") {
                cell.type = CellType::Boolean;
                cell.payload = value == "true" || value == "1" ? 1 : 0;
                return cell;
            }
        } else if (type == "string") {
            const pugi::xml_attribute value = element.attribute(names_.stringValue.c_str());
            const std::string text = value && *value.value() ? value.value() : CellText(element);
            // A formula whose result is an error, as writers without LibreOffice's value-type
            // extension keep it: a string that names the error.
            if (element.attribute(names_.formula.c_str())) {
                if (const auto error = readonly::CellErrorFromName(text)) {
                    cell.type = CellType::Error;
                    cell.payload = static_cast<std::uint32_t>(*error);
                    return cell;
                }
            }
            return TextCell(text);
        }
        // LibreOffice keeps a boolean as a number it shows as TRUE or FALSE (a formula's
        // result, say); what the file shows is what a spreadsheet opening it holds.
        if (number && type == "float" && (*number == 0 || *number == 1)) {
            const std::string shown = CellText(element);
            if (shown == (*number == 1 ? "TRUE" : "FALSE")) {
                cell.type = CellType::Boolean;
                cell.payload = *number == 1 ? 1 : 0;
                return cell;
            }
        }
        if (number) {
            cell.type = CellType::Number;
            cell.number = *number;
            cell.style = style;
            return cell;
        }
        // A string, a cell without a type, and a value its type does not read: its text.
        return TextCell(CellText(element));
    }

    std::optional<Cell> TextCell(std::string_view text) {
        if (text.empty())
            return std::nullopt;
        Cell cell;
        cell.type = CellType::Text;
        cell.payload = builder_.AddText(util::Utf8ToUtf16(text));
        return cell;
    }

    // The cell's paragraphs, one per line; annotations, notes and drawings are not its text.
    std::string CellText(pugi::xml_node element) {
        std::string text;
        bool first = true;
        for (pugi::xml_node p : element.children()) {
            if (!Named(p, names_.paragraph) && !Named(p, names_.heading))
                continue;
            if (!first)
                text += '\n';
            first = false;
            text += ParagraphOf(p);
        }
        return text;
    }

    std::string ParagraphOf(pugi::xml_node paragraph) {
        ParagraphText text;
        readonly::ForEachDescendant(paragraph, [&](pugi::xml_node node) {
            if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
                text.Characters(node.value());
                return false;
            }
            if (node.type() != pugi::node_element)
                return false;
            if (Named(node, names_.spaces)) {
                const std::int64_t count = std::min(
                    RepeatCount(node.attribute(names_.spaceCount.c_str())), kMaxSpacesPerElement);
                if (repeatedSpaces_ + count > kMaxRepeatedSpaces)
                    builder_.Fail("repeats more spaces than any workbook holds");
                repeatedSpaces_ += count;
                text.Append(std::string(static_cast<std::size_t>(count), ' '));
                return false;
            }
            if (Named(node, names_.tab)) {
                text.Append("\t");
                return false;
            }
            if (Named(node, names_.lineBreak)) {
                text.Append("\n");
                return false;
            }
            return !Named(node, names_.annotation) && !Named(node, names_.noteBody) &&
                   !Named(node, names_.rubyText) &&
                   !std::string_view(node.name()).starts_with(names_.draw);
        });
        return text.Finish();
    }

    pugi::xml_node root_;
    const Names names_;
    readonly::WorkbookBuilder& builder_;
    std::set<std::string> hiddenStyles_;
    std::int64_t repeatedSpaces_ = 0;
};

}  // namespace

void ReadOpenDocumentContent(pugi::xml_node root, readonly::WorkbookBuilder& builder) {
    Reader(root, builder).Read();
}

}  // namespace spreadsheet::ods
