#include "spreadsheet/xlsx/SheetSplicer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "spreadsheet/xlsx/CellAddress.h"
#include "spreadsheet/xlsx/FormulaShift.h"
#include "util/Utf.h"

namespace spreadsheet::xlsx {
namespace {

// The number of a <row>: its r, else one more than the row before.
std::int32_t RowNumber(pugi::xml_node row, std::int32_t previous) {
    if (const auto r = ParseWhole<std::int64_t>(Attribute(row, "r").value()))
        return static_cast<std::int32_t>(*r);
    return previous + 1;
}

// The column of a <c>: its r's, else one more than the cell before.
std::int32_t ColumnNumber(pugi::xml_node c, std::int32_t previous) {
    if (const auto ref = ParseCellAddress(Attribute(c, "r").value()))
        return ref->column;
    return previous + 1;
}

void AppendNumber(std::string& out, std::uint32_t value) {
    char buffer[16];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, ec == std::errc() ? end : buffer);
}

// A row's cells as the sheet keeps them; those marked written since loading are the ones the
// save writes. They are read from the sheet's own rows, so a merge of millions of cells costs
// no list of them here.
using RowCells = Worksheet::RowCells;

bool AnyWritten(RowCells cells) {
    return std::any_of(cells.begin(), cells.end(),
                       [](const Worksheet::Entry& e) { return e.written || e.recalculated; });
}

class SheetSplicer {
  public:
    SheetSplicer(const XmlPart& xml, const Worksheet& sheet, SharedStringsWriter& strings,
                 std::set<std::string>& overwrittenFormulas)
        : xml_(xml), sheet_(sheet), strings_(strings), overwrittenFormulas_(overwrittenFormulas) {}

    void Run(TextSink& out) {
        const pugi::xml_node root = xml_.root();
        const pugi::xml_node sheetData = ChildElement(root, "sheetData");
        if (!sheetData)
            xml_.Fail("the worksheet has no sheetData");
        prefix_ = PrefixOf(sheetData);

        struct RowNode {
            std::int32_t index;
            pugi::xml_node node;
        };
        std::vector<RowNode> rows;
        std::int32_t rowIndex = 0;
        for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
            if (row.type() != pugi::node_element || LocalName(row) != "row")
                continue;
            rowIndex = RowNumber(row, rowIndex);
            rows.push_back({rowIndex, row});
        }

        // Rows are in ascending order in every workbook Office writes; a package that mixes them
        // up still gets each new row before the first row below it.
        std::map<std::int32_t, std::size_t> rowAt;
        bool ascending = true;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            rowAt.emplace(rows[k].index, k);
            if (k > 0 && rows[k].index <= rows[k - 1].index)
                ascending = false;
        }
        // New rows below the last row of the file are the bulk of a merge: they are written
        // straight into the new part as it is made. They are the last of the written rows (no
        // row of the file lies below any of them), so their texts still take their entries
        // in the shared strings in row order.
        std::optional<std::int32_t> firstRowAtEnd;
        std::string rowXml;
        sheet_.ForEachRowFrom(1, [&](std::int32_t row, RowCells cells) {
            if (firstRowAtEnd || !AnyWritten(cells))
                return;
            if (const auto existing = rowAt.find(row); existing != rowAt.end()) {
                SpliceRow(rows[existing->second].node, row, cells);
                return;
            }
            std::optional<std::size_t> next;
            if (ascending) {
                if (const auto it = rowAt.upper_bound(row); it != rowAt.end())
                    next = it->second;
            } else {
                for (std::size_t k = 0; k < rows.size() && !next; ++k)
                    if (rows[k].index > row)
                        next = k;
            }
            if (!next) {
                firstRowAtEnd = row;
                return;
            }
            rowXml.clear();
            if (!AppendNewRow(rowXml, row, cells))
                return;
            const std::size_t at = xml_.ElementBegin(rows[*next].node);
            splices_.push_back({at, at, rowXml});
        });
        if (firstRowAtEnd) {
            AppendGeneratedChildrenTo(
                xml_, sheetData,
                [this, first = *firstRowAtEnd](TextBuffer& out) {
                    sheet_.ForEachRowFrom(first, [&](std::int32_t row, RowCells cells) {
                        AppendNewRow(out.text(), row, cells);
                        out.Pass();
                    });
                },
                splices_);
        }
        if (!sharedMasters_.empty())
            HandOverSharedFormulas(sheetData);
        UpdateDimension(root);
        ApplySplices(xml_.original(), std::move(splices_), out);
    }

  private:
    void SpliceRow(pugi::xml_node row, std::int32_t rowIndex, RowCells cells) {
        struct CellNode {
            std::int32_t column;
            pugi::xml_node node;
        };
        std::vector<CellNode> existing;
        std::int32_t column = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || LocalName(c) != "c")
                continue;
            column = ColumnNumber(c, column);
            existing.push_back({column, c});
        }
        std::string atEnd;
        std::int32_t lowest = kMaxColumns, highest = 0;
        for (const Worksheet::Entry& entry : cells) {
            if (!entry.written && !entry.recalculated)
                continue;
            const Cell* cell = &entry;
            const std::int32_t col = entry.column;
            const auto same = std::find_if(existing.begin(), existing.end(),
                                           [&](const CellNode& n) { return n.column == col; });
            if (!entry.written) {
                if (same != existing.end())
                    ReplaceResult(same->node, *cell);
                continue;
            }
            if (same != existing.end()) {
                ForgetOldCell(same->node, rowIndex, col);
                std::string xml;
                AppendNewCell(xml, rowIndex, col, cell, false);
                splices_.push_back(
                    {xml_.ElementBegin(same->node), xml_.ElementEnd(same->node), xml});
                continue;
            }
            std::string xml;
            AppendNewCell(xml, rowIndex, col, cell, true);
            if (xml.empty())
                continue;
            lowest = std::min(lowest, col);
            highest = std::max(highest, col);
            const auto next = std::find_if(existing.begin(), existing.end(),
                                           [&](const CellNode& n) { return n.column > col; });
            if (next != existing.end()) {
                const std::size_t at = xml_.ElementBegin(next->node);
                splices_.push_back({at, at, xml});
            } else {
                atEnd += xml;
            }
        }
        if (!atEnd.empty())
            AppendChildrenTo(xml_, row, std::move(atEnd), splices_);
        // The row's span of columns is a hint to readers, kept covering its cells.
        if (highest == 0)
            return;
        const pugi::xml_attribute spans = Attribute(row, "spans");
        if (!spans)
            return;
        const std::string_view value = spans.value();
        const std::size_t colon = value.find(':');
        const auto first = ParseWhole<std::int64_t>(value.substr(0, colon));
        const auto last =
            colon == value.npos ? std::nullopt : ParseWhole<std::int64_t>(value.substr(colon + 1));
        if (!first || !last || (*first <= lowest && *last >= highest))
            return;
        const std::string updated = std::to_string(std::min<std::int64_t>(*first, lowest)) + ":" +
                                    std::to_string(std::max<std::int64_t>(*last, highest));
        splices_.push_back({xml_.ValueBegin(spans), xml_.ValueEnd(spans), updated});
    }

    // A formula cell whose result the session calculated: its markup as it was, the formula
    // included, with the new result in <v> and its type in t.
    void ReplaceResult(pugi::xml_node c, const Cell& cell) {
        const pugi::xml_node f = ChildElement(c, "f");
        if (!f)
            return;
        std::string xml = "<";
        xml += c.name();
        for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
            if (std::string_view(a.name()) == "t")
                continue;
            xml += ' ';
            xml += a.name();
            xml += "=\"";
            AppendEscaped(xml, a.value(), true);
            xml += '"';
        }
        std::string value;
        switch (cell.type) {
            case CellType::Empty:
            case CellType::Number:
                AppendNumberValue(value, cell.number);
                break;
            case CellType::Text:
                xml += " t=\"str\"";
                AppendEscaped(value, util::Utf16ToUtf8(strings_.TextOf(cell.payload)), false);
                break;
            case CellType::Boolean:
                xml += " t=\"b\"";
                value = cell.payload ? "1" : "0";
                break;
            case CellType::Error:
                xml += " t=\"e\"";
                value = CellErrorText(static_cast<CellError>(cell.payload));
                break;
        }
        xml += '>';
        const std::string& original = xml_.original();
        xml.append(original, xml_.ElementBegin(f), xml_.ElementEnd(f) - xml_.ElementBegin(f));
        xml += "<" + prefix_ + "v>" + value + "</" + prefix_ + "v></";
        xml += c.name();
        xml += '>';
        splices_.push_back({xml_.ElementBegin(c), xml_.ElementEnd(c), std::move(xml)});
    }

    // What an overwritten cell took with it: a shared string reference, a formula.
    void ForgetOldCell(pugi::xml_node c, std::int32_t row, std::int32_t column) {
        if (std::string_view(Attribute(c, "t").value()) == "s" && ChildElement(c, "v")) {
            strings_.ReferenceRemoved();
        }
        const pugi::xml_node f = ChildElement(c, "f");
        if (!f)
            return;
        overwrittenFormulas_.insert(CellAddress(row, column));
        // The cell that holds a shared formula's text: the other cells of the group read it.
        if (std::string_view(Attribute(f, "t").value()) == "shared" && *f.child_value()) {
            sharedMasters_[Attribute(f, "si").value()] = {row, column, f.child_value()};
        }
    }

    struct SharedMaster {
        std::int32_t row = 0, column = 0;
        std::string formula;
    };

    // An overwritten cell took a shared formula's text with it: the first remaining cell of the
    // group takes the formula over, moved to its own place, and the group's range shrinks to
    // the remaining cells. A formula this cannot move leaves the group's cells their values.
    void HandOverSharedFormulas(pugi::xml_node sheetData) {
        struct Member {
            std::int32_t row, column;
            pugi::xml_node f;
        };
        std::map<std::string, std::vector<Member>> groups;
        std::int32_t rowIndex = 0;
        for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
            if (row.type() != pugi::node_element || LocalName(row) != "row")
                continue;
            rowIndex = RowNumber(row, rowIndex);
            std::int32_t column = 0;
            for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element || LocalName(c) != "c")
                    continue;
                column = ColumnNumber(c, column);
                if (const Cell* cell = sheet_.Find(rowIndex, column); cell && cell->written)
                    continue;
                const pugi::xml_node f = ChildElement(c, "f");
                if (!f || std::string_view(Attribute(f, "t").value()) != "shared")
                    continue;
                const std::string si = Attribute(f, "si").value();
                if (sharedMasters_.count(si))
                    groups[si].push_back({rowIndex, column, f});
            }
        }
        for (const auto& [si, members] : groups) {
            const SharedMaster& master = sharedMasters_.at(si);
            const Member& heir = members.front();
            const auto moved =
                ShiftFormula(master.formula, heir.row - master.row, heir.column - master.column);
            if (!moved) {
                for (const Member& m : members)
                    splices_.push_back({xml_.ElementBegin(m.f), xml_.ElementEnd(m.f), ""});
                continue;
            }
            CellRange range{{kMaxRows, kMaxColumns}, {1, 1}};
            for (const Member& m : members) {
                range.first.row = std::min(range.first.row, m.row);
                range.first.column = std::min(range.first.column, m.column);
                range.last.row = std::max(range.last.row, m.row);
                range.last.column = std::max(range.last.column, m.column);
            }
            std::string f = "<" + std::string(heir.f.name()) + " t=\"shared\" ref=\"" +
                            FormatCellRange(range) + "\" si=\"";
            AppendEscaped(f, si, true);
            f += "\">";
            AppendEscaped(f, *moved, false);
            f += "</" + std::string(heir.f.name()) + ">";
            splices_.push_back({xml_.ElementBegin(heir.f), xml_.ElementEnd(heir.f), f});
        }
    }

    // A new row with its written cells; false (and nothing appended) when none of them has a
    // value or a style.
    bool AppendNewRow(std::string& out, std::int32_t row, RowCells cells) {
        const std::size_t start = out.size();
        out += '<';
        out += prefix_;
        out += "row r=\"";
        out += std::to_string(row);
        out += "\">";
        const std::size_t cellsStart = out.size();
        for (const Worksheet::Entry& entry : cells)
            if (entry.written)
                AppendNewCell(out, row, entry.column, &entry, true);
        if (out.size() == cellsStart) {
            out.resize(start);
            return false;
        }
        out += "</";
        out += prefix_;
        out += "row>";
        return true;
    }

    // The markup of a written cell; nothing for a new cell with neither value nor style.
    void AppendNewCell(std::string& out, std::int32_t row, std::int32_t column, const Cell* cell,
                       bool isNew) {
        if (!cell)
            return;
        if (isNew && cell->type == CellType::Empty && cell->style == 0)
            return;
        // Piece by piece into out: this runs for every cell of a merge.
        out += '<';
        out += prefix_;
        out += "c r=\"";
        AppendCellAddress(out, row, column);
        out += '"';
        if (cell->style != 0) {
            out += " s=\"";
            AppendNumber(out, cell->style);
            out += '"';
        }
        std::string value;
        switch (cell->type) {
            case CellType::Empty:
                out += "/>";
                return;
            case CellType::Number:
                AppendNumberValue(value, cell->number);
                break;
            case CellType::Text:
                out += " t=\"s\"";
                AppendNumber(value, strings_.IndexFor(cell->payload));
                break;
            case CellType::Boolean:
                out += " t=\"b\"";
                value = cell->payload ? "1" : "0";
                break;
            case CellType::Error:
                out += " t=\"e\"";
                value = CellErrorText(static_cast<CellError>(cell->payload));
                break;
        }
        out += "><";
        out += prefix_;
        out += "v>";
        out += value;
        out += "</";
        out += prefix_;
        out += "v></";
        out += prefix_;
        out += "c>";
    }

    void UpdateDimension(pugi::xml_node root) {
        const pugi::xml_node dimension = ChildElement(root, "dimension");
        const pugi::xml_attribute ref = Attribute(dimension, "ref");
        if (!ref)
            return;
        std::optional<CellRange> range = ParseCellRange(ref.value());
        // A sheet with no cells says "A1"; that single cell is no bound to keep.
        bool fromNothing = !range;
        if (range && range->first == range->last &&
            !sheet_.HasCell(range->first.row, range->first.column)) {
            fromNothing = true;
        }
        CellRange grown = fromNothing ? CellRange{{kMaxRows, kMaxColumns}, {1, 1}} : *range;
        bool any = false;
        sheet_.ForEachRowFrom(1, [&](std::int32_t row, RowCells cells) {
            for (const Worksheet::Entry& cell : cells) {
                if (!cell.written || (cell.type == CellType::Empty && cell.style == 0))
                    continue;
                const std::int32_t column = cell.column;
                any = true;
                grown.first.row = std::min(grown.first.row, row);
                grown.first.column = std::min(grown.first.column, column);
                grown.last.row = std::max(grown.last.row, row);
                grown.last.column = std::max(grown.last.column, column);
            }
        });
        if (!any)
            return;
        const std::string text = FormatCellRange(grown);
        if (text != ref.value())
            splices_.push_back({xml_.ValueBegin(ref), xml_.ValueEnd(ref), text});
    }

    const XmlPart& xml_;
    const Worksheet& sheet_;
    SharedStringsWriter& strings_;
    std::set<std::string>& overwrittenFormulas_;
    std::string prefix_;
    std::vector<Splice> splices_;
    std::map<std::string, SharedMaster> sharedMasters_;  // by the group's si
};

}  // namespace

void SpliceSheet(const XmlPart& xml, const Worksheet& sheet, SharedStringsWriter& strings,
                 std::set<std::string>& overwrittenFormulas, TextSink& out) {
    SheetSplicer(xml, sheet, strings, overwrittenFormulas).Run(out);
}

void AppendNumberValue(std::string& out, double value) {
    char buffer[32];
    // Most numbers a merge writes are whole: printed as an integer, several times faster than
    // the shortest-digits search. That is to_chars' own text where the plain form is not
    // longer than the exponent form: up to 5 digits ("1e+04" is as long as "10000"), or a last
    // digit other than 0 (the exponent form then needs every digit and more).
    constexpr double kWholeBelow = 1e15;  // exact in a double, well inside 64 bits
    if (std::fabs(value) < kWholeBelow && value == std::trunc(value) &&
        !(value == 0 && std::signbit(value))) {
        const auto whole = static_cast<std::int64_t>(value);
        if ((whole > -100000 && whole < 100000) || whole % 10 != 0) {
            const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, whole);
            out.append(buffer, end);
            return;
        }
    }
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec == std::errc())
        out.append(buffer, end);
    else
        out += '0';
}

}  // namespace spreadsheet::xlsx
