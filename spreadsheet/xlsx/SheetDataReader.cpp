#include "spreadsheet/xlsx/SheetDataReader.h"

#include <algorithm>
#include <cmath>

#include "spreadsheet/core/CellValues.h"
#include "spreadsheet/xlsx/CellAddress.h"
#include "util/DecimalText.h"
#include "util/OleDate.h"
#include "util/Utf.h"

namespace spreadsheet::xlsx {
namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::optional<double> ParseNumber(std::string_view text) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    if (text.empty() || !util::ReadDecimal(text, value) || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Reads an ISO 8601 date, time or both ("2024-01-05", "2024-01-05T13:45:00.5Z", "13:45:00")
// as the platform's date; nothing when it is none.
std::optional<double> ParseIsoDateTime(std::string_view text) {
    text = Trimmed(text);
    util::DateTimeParts parts;
    double fraction = 0;
    auto number = [&](std::size_t& i, std::size_t digits, int& out) {
        if (i + digits > text.size())
            return false;
        int v = 0;
        for (std::size_t k = 0; k < digits; ++k) {
            const char c = text[i + k];
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        out = v;
        i += digits;
        return true;
    };
    std::size_t i = 0;
    bool hasDate = false;
    if (text.size() >= 10 && text[4] == '-') {
        if (!number(i, 4, parts.year) || text[i++] != '-' || !number(i, 2, parts.month) ||
            text[i++] != '-' || !number(i, 2, parts.day)) {
            return std::nullopt;
        }
        hasDate = true;
        if (i < text.size() && text[i] == 'T')
            ++i;
    }
    if (i < text.size() && text[i] != 'Z' && text[i] != '+' && text[i] != '-') {
        if (!number(i, 2, parts.hour) || i >= text.size() || text[i++] != ':' ||
            !number(i, 2, parts.minute)) {
            return std::nullopt;
        }
        if (i < text.size() && text[i] == ':') {
            ++i;
            if (!number(i, 2, parts.second))
                return std::nullopt;
            if (i < text.size() && text[i] == '.') {
                ++i;
                double scale = 0.1;
                while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                    fraction += (text[i++] - '0') * scale;
                    scale /= 10;
                }
            }
        }
    } else if (!hasDate) {
        return std::nullopt;
    }
    // A zone suffix is ignored: the application keeps local wall-clock times.
    const auto ole = util::OleDateFromParts(parts);
    if (!ole)
        return std::nullopt;
    return *ole + (*ole >= 0 ? fraction : -fraction) / 86400.0;
}

}  // namespace

bool IsTrue(std::string_view value) {
    return value == "1" || value == "true";
}

std::optional<std::uint32_t> ParseIndex(std::string_view text) {
    return ParseWhole<std::uint32_t>(text);
}

std::string RichText(pugi::xml_node holder, bool* plain) {
    std::string text;
    int runs = 0;
    bool phonetic = false;
    for (pugi::xml_node n = holder.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        const auto name = LocalName(n);
        if (name == "t") {
            text += n.child_value();
            ++runs;
        } else if (name == "r") {
            text += ChildElement(n, "t").child_value();
            runs += 2;
        } else if (name == "rPh" || name == "phoneticPr") {
            phonetic = true;
        }
    }
    if (plain)
        *plain = runs == 1 && !phonetic;
    return DecodeOfficeEscapes(text);
}

std::uint32_t SheetDataReader::CheckedStyle(std::string_view text) const {
    if (text.empty())
        return 0;
    const auto style = ParseIndex(text);
    if (!style || *style >= context_.styleCount)
        return 0;
    return *style;
}

void SheetDataReader::ReadColumns(pugi::xml_node worksheet, SheetLayout& layout) const {
    const auto cols = ChildElement(worksheet, "cols");
    if (!cols)
        return;
    for (pugi::xml_node col = cols.first_child(); col; col = col.next_sibling()) {
        if (col.type() != pugi::node_element || LocalName(col) != "col")
            continue;
        const char* styleText = Attribute(col, "style").value();
        if (!*styleText)
            continue;
        const auto first = ParseIndex(Attribute(col, "min").value());
        const auto last = ParseIndex(Attribute(col, "max").value());
        if (!first || !last || *first < 1 || *last < *first)
            continue;
        layout.newCellStyles.AddColumnStyle(
            static_cast<std::int32_t>(std::min<std::uint32_t>(*first, kMaxColumns)),
            static_cast<std::int32_t>(std::min<std::uint32_t>(*last, kMaxColumns)),
            CheckedStyle(styleText));
    }
}

void SheetDataReader::ReadAfterCells(pugi::xml_node worksheet) {
    if (const auto protection = ChildElement(worksheet, "sheetProtection"))
        sheet_.setProtectedContents(IsTrue(Attribute(protection, "sheet").value()));
}

void SheetDataReader::ReadRows(const XmlPart& xml, pugi::xml_node container) {
    for (pugi::xml_node row = container.first_child(); row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element || LocalName(row) != "row")
            continue;
        if (const char* r = Attribute(row, "r").value(); *r) {
            const auto index = ParseIndex(r);
            if (!index || *index < 1 || *index > static_cast<std::uint32_t>(kMaxRows)) {
                xml.Fail("a row number outside 1.." + std::to_string(kMaxRows) + ": " + r);
            }
            if (static_cast<std::int32_t>(*index) <= rowIndex_)
                rowsAscend_ = false;
            rowIndex_ = static_cast<std::int32_t>(*index);
        } else if (++rowIndex_ > kMaxRows) {
            xml.Fail("more than " + std::to_string(kMaxRows) + " rows");
        }
        if (layout_ && IsTrue(Attribute(row, "customFormat").value())) {
            layout_->newCellStyles.SetRowStyle(rowIndex_,
                                               CheckedStyle(Attribute(row, "s").value()));
        }
        std::int32_t column = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || LocalName(c) != "c")
                continue;
            const CellMarkup m = ReadMarkup(c);
            std::int32_t cellRow = rowIndex_;
            if (const char* r = m.r.value(); *r) {
                const auto ref = ParseCellAddress(r);
                if (!ref)
                    xml.Fail("a cell outside the sheet's limits: " + std::string(r));
                cellRow = ref->row;
                column = ref->column;
                // A cell placed in a row before its own is out of order too.
                if (cellRow < rowIndex_)
                    rowsAscend_ = false;
            } else if (++column > kMaxColumns) {
                xml.Fail("a row with more than " + std::to_string(kMaxColumns) + " cells");
            }
            sheet_.Load(cellRow, column, ReadCell(xml, m, cellRow, column));
        }
    }
}

SheetDataReader::CellMarkup SheetDataReader::ReadMarkup(pugi::xml_node c) {
    CellMarkup m;
    bool exactR = false, exactS = false, exactT = false;
    const auto take = [](pugi::xml_attribute a, NameMatch match, pugi::xml_attribute& slot,
                         bool& exact) {
        if (exact || match == NameMatch::No)
            return;
        if (match == NameMatch::Exact) {
            slot = a;
            exact = true;
        } else if (!slot && !IsNamespaceDeclaration(a.name())) {
            slot = a;
        }
    };
    for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        if (name[0] != '\0' && name[1] == '\0') {
            // The unprefixed names of nearly every cell.
            switch (name[0]) {
                case 'r':
                    take(a, NameMatch::Exact, m.r, exactR);
                    break;
                case 's':
                    take(a, NameMatch::Exact, m.s, exactS);
                    break;
                case 't':
                    take(a, NameMatch::Exact, m.t, exactT);
                    break;
                default:
                    break;
            }
            continue;
        }
        take(a, MatchName(name, "r"), m.r, exactR);
        take(a, MatchName(name, "s"), m.s, exactS);
        take(a, MatchName(name, "t"), m.t, exactT);
    }
    for (pugi::xml_node n = c.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        const std::string_view name = LocalName(n.name());
        if (name == "v") {
            if (!m.v)
                m.v = n;
        } else if (name == "f") {
            if (!m.f)
                m.f = n;
        } else if (name == "is") {
            if (!m.is)
                m.is = n;
        }
    }
    return m;
}

Cell SheetDataReader::ReadCell(const XmlPart& xml, const CellMarkup& m, std::int32_t row,
                               std::int32_t column) {
    Cell cell = ReadCellValue(xml, m, row, column);
    if (cell.formula && cell.type == CellType::Empty && formulasNotCalculated_) {
        const std::string text = m.f.child_value();
        xml.Fail("cell " + CellAddress(row, column) + " holds " +
                 (text.empty() ? std::string("a shared formula") : "the formula =" + text) +
                 " with no stored result, and the formulas of a worksheet this large (read as "
                 "it is used) are not calculated");
    }
    return cell;
}

Cell SheetDataReader::ReadCellValue(const XmlPart& xml, const CellMarkup& m, std::int32_t row,
                                    std::int32_t column) {
    Cell cell;
    const auto where = [&] { return "cell " + CellAddress(row, column); };
    cell.style = CheckedStyle(m.s.value());
    if (m.f) {
        cell.formula = true;
        if (formulaReader_)
            formulaReader_(m.f, row, column);
    }
    const std::string_view type = m.t.value();
    const pugi::xml_node v = m.v;
    if (type == "inlineStr") {
        const auto is = m.is;
        if (!is && !v)
            return cell;
        const std::string text = is ? RichText(is, nullptr) : DecodeOfficeEscapes(v.child_value());
        cell.type = CellType::Text;
        cell.payload = context_.workbook->strings().Append(util::Utf8ToUtf16(text));
        return cell;
    }
    if (!v)
        return cell;  // formatting alone, or a formula with no cached result
    const std::string_view value = v.child_value();
    if (type.empty() || type == "n") {
        if (Trimmed(value).empty())
            return cell;
        const auto number = ParseNumber(value);
        if (!number)
            xml.Fail(where() + " holds no number: \"" + std::string(value) + "\"");
        cell.type = CellType::Number;
        cell.number = *number;
    } else if (type == "s") {
        const auto index = ParseIndex(Trimmed(value));
        if (!index || *index >= context_.sharedStringCount) {
            xml.Fail(where() + " refers to shared string " + std::string(value) +
                     ", but the workbook has " + std::to_string(context_.sharedStringCount));
        }
        cell.type = CellType::Text;
        cell.payload = *index;
    } else if (type == "str") {
        cell.type = CellType::Text;
        cell.payload =
            context_.workbook->strings().Append(util::Utf8ToUtf16(DecodeOfficeEscapes(value)));
    } else if (type == "b") {
        cell.type = CellType::Boolean;
        cell.payload = IsTrue(Trimmed(value)) ? 1 : 0;
    } else if (type == "e") {
        cell.type = CellType::Error;
        // Errors newer than the seven classic ones (#SPILL!, #CALC! ...) read as #VALUE!.
        cell.payload = static_cast<std::uint32_t>(
            CellErrorFromText(Trimmed(value)).value_or(CellError::Value));
    } else if (type == "d") {
        const auto ole = ParseIsoDateTime(value);
        if (!ole)
            xml.Fail(where() + " holds no ISO 8601 date: \"" + std::string(value) + "\"");
        cell.type = CellType::Number;
        cell.number = SerialFromOleDate(*ole, context_.workbook->date1904()).value_or(*ole);
    } else {
        xml.Fail(where() + " has an unknown type \"" + std::string(type) + "\"");
    }
    return cell;
}

}  // namespace spreadsheet::xlsx
