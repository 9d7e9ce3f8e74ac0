#include "spreadsheet/xmlss/XmlSpreadsheetReader.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "spreadsheet/core/NumberFormat.h"
#include "spreadsheet/readonly/FileValues.h"
#include "spreadsheet/readonly/WorkbookBuilder.h"
#include "spreadsheet/readonly/XmlFile.h"
#include "util/Utf.h"

namespace spreadsheet::xmlss {
namespace {

using readonly::AttributeNamed;
using readonly::ChildNamed;
using readonly::LocalNameOf;

// The named formats of the format; any other is a format code.
constexpr std::string_view kDateFormats[] = {"General Date", "Short Date", "Medium Date",
                                             "Long Date",    "Short Time", "Medium Time",
                                             "Long Time"};
constexpr std::string_view kCurrencyFormats[] = {"Currency", "Euro Currency"};
constexpr std::string_view kPlainFormats[] = {"General",  "General Number", "Fixed",
                                              "Standard", "Percent",        "Scientific",
                                              "Yes/No",   "True/False",     "On/Off"};

template <std::size_t N>
bool IsOneOf(std::string_view name, const std::string_view (&names)[N]) {
    for (std::string_view n : names)
        if (n == name)
            return true;
    return false;
}

std::uint32_t StyleOfFormat(std::string_view format) {
    if (IsOneOf(format, kDateFormats))
        return readonly::kDateStyle;
    if (IsOneOf(format, kCurrencyFormats))
        return readonly::kCurrencyStyle;
    if (IsOneOf(format, kPlainFormats))
        return readonly::kGeneralStyle;
    return readonly::StyleOfKind(ClassifyNumberFormat(util::Utf8ToUtf16(format)));
}

bool IsElement(pugi::xml_node node, std::string_view localName) {
    return node.type() == pugi::node_element && LocalNameOf(node.name()) == localName;
}

// What the document's styles make of numbers: by style ID, a readonly style.
class Styles {
  public:
    explicit Styles(pugi::xml_node workbook) {
        struct Entry {
            std::string parent;
            const char* format = nullptr;  // nullptr: none of its own
        };
        std::map<std::string, Entry> entries;
        for (pugi::xml_node style : ChildNamed(workbook, "Styles").children()) {
            if (!IsElement(style, "Style"))
                continue;
            Entry& entry = entries[AttributeNamed(style, "ID").value()];
            entry.parent = AttributeNamed(style, "Parent").value();
            if (pugi::xml_node format = ChildNamed(style, "NumberFormat"))
                entry.format = AttributeNamed(format, "Format").value();
        }
        // A style without a format of its own takes its parent's, then the Default style's.
        for (const auto& [id, entry] : entries) {
            const Entry* e = &entry;
            for (std::size_t step = 0; !e->format && !e->parent.empty() && step < entries.size();
                 ++step) {
                auto parent = entries.find(e->parent);
                if (parent == entries.end())
                    break;
                e = &parent->second;
            }
            if (!e->format) {
                if (auto fallback = entries.find("Default"); fallback != entries.end())
                    e = &fallback->second;
            }
            styles_[id] = e->format ? StyleOfFormat(e->format) : readonly::kGeneralStyle;
        }
        if (auto fallback = styles_.find("Default"); fallback != styles_.end())
            default_ = fallback->second;
    }

    std::uint32_t Of(std::string_view id) const {
        if (id.empty())
            return default_;
        auto it = styles_.find(std::string(id));
        return it == styles_.end() ? default_ : it->second;
    }

  private:
    std::map<std::string, std::uint32_t> styles_;
    std::uint32_t default_ = readonly::kGeneralStyle;
};

class Reader {
  public:
    Reader(pugi::xml_node workbook, readonly::WorkbookBuilder& builder)
        : workbook_(workbook), builder_(builder), styles_(workbook) {}

    void Read() {
        if (pugi::xml_node options = ChildNamed(workbook_, "ExcelWorkbook"))
            builder_.workbook().setDate1904(static_cast<bool>(ChildNamed(options, "Date1904")));
        int number = 0;
        for (pugi::xml_node worksheet : workbook_.children())
            if (IsElement(worksheet, "Worksheet"))
                ReadWorksheet(worksheet, ++number);
    }

  private:
    void ReadWorksheet(pugi::xml_node worksheet, int number) {
        std::u16string name = util::Utf8ToUtf16(AttributeNamed(worksheet, "Name").value());
        if (name.empty())
            name = u"Sheet" + util::Utf8ToUtf16(std::to_string(number));
        SheetVisibility visibility = SheetVisibility::Visible;
        const std::string_view visible =
            ChildNamed(ChildNamed(worksheet, "WorksheetOptions"), "Visible").text().get();
        if (visible == "SheetHidden")
            visibility = SheetVisibility::Hidden;
        else if (visible == "SheetVeryHidden")
            visibility = SheetVisibility::VeryHidden;
        Worksheet& sheet = builder_.AddSheet(std::move(name), visibility);

        std::int64_t row = 0;
        for (pugi::xml_node r : ChildNamed(worksheet, "Table").children()) {
            if (!IsElement(r, "Row"))
                continue;
            row = Index(r, row + 1, readonly::kMaxRows, "row");
            const std::string_view rowStyle = AttributeNamed(r, "StyleID").value();
            std::int64_t column = 0;
            for (pugi::xml_node c : r.children()) {
                if (!IsElement(c, "Cell"))
                    continue;
                column = Index(c, column + 1, readonly::kMaxColumns, "column");
                const std::string_view style = AttributeNamed(c, "StyleID").value();
                ReadCell(sheet, static_cast<std::int32_t>(row), static_cast<std::int32_t>(column),
                         c, styles_.Of(style.empty() ? rowStyle : style));
                // The cells a merge covers hold nothing; the next cell follows them.
                column += Count(c, "MergeAcross", readonly::kMaxColumns);
            }
            row += Count(r, "Span", readonly::kMaxRows);
        }
    }

    void ReadCell(Worksheet& sheet, std::int32_t row, std::int32_t column, pugi::xml_node cell,
                  std::uint32_t style) {
        const pugi::xml_node data = ChildNamed(cell, "Data");
        if (!data)
            return;
        std::string text;
        readonly::ForEachDescendant(data, [&](pugi::xml_node n) {
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
                text += n.value();
            return true;  // rich text: the texts of its formatting elements, in order
        });
        const std::string_view type = AttributeNamed(data, "Type").value();
        if (type == "Number") {
            if (const auto number = readonly::ParseNumber(text))
                return builder_.PutNumber(sheet, row, column, *number, style);
        } else if (type == "DateTime") {
            if (const auto serial =
                    readonly::SerialFromIsoDateTime(text, builder_.workbook().date1904()))
                return builder_.PutNumber(sheet, row, column, *serial, readonly::kDateStyle);
        } else if (type == "Boolean") {
            if (text == "1" || text == "0" || text == "true" || text == "false")
                return builder_.PutBoolean(sheet, row, column, text == "1" || text == "true");
        } else if (type == "Error") {
            if (const auto error = readonly::CellErrorFromName(text))
                return builder_.PutError(sheet, row, column, *error);
        }
        // A string, and any value its type does not read: the text as it stands.
        builder_.PutText(sheet, row, column, util::Utf8ToUtf16(text));
    }

    // An ss:Index (1-based, up to `limit`), or `next` when the element has none.
    std::int64_t Index(pugi::xml_node element, std::int64_t next, std::int32_t limit,
                       const char* what) const {
        const pugi::xml_attribute index = AttributeNamed(element, "Index");
        if (!index)
            return next;
        const auto value = readonly::ParseNumber(index.value());
        if (!value || *value < 1 || *value > limit || *value != static_cast<std::int64_t>(*value))
            builder_.Fail("has a " + std::string(what) + " index outside 1 to " +
                          std::to_string(limit) + ": \"" + index.value() + "\"");
        return static_cast<std::int64_t>(*value);
    }

    // A count attribute (ss:MergeAcross, ss:Span): 0 when absent or not a count.
    static std::int64_t Count(pugi::xml_node element, std::string_view name, std::int32_t limit) {
        const auto value = readonly::ParseNumber(AttributeNamed(element, name).value());
        return value && *value > 0 ? static_cast<std::int64_t>(std::min<double>(*value, limit)) : 0;
    }

    pugi::xml_node workbook_;
    readonly::WorkbookBuilder& builder_;
    Styles styles_;
};

}  // namespace

void ReadXmlSpreadsheet(pugi::xml_node workbook, readonly::WorkbookBuilder& builder) {
    Reader(workbook, builder).Read();
}

}  // namespace spreadsheet::xmlss
