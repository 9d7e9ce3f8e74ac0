#include <cmath>
#include <cstdint>
#include <vector>

#include "spreadsheet/calc/FunctionSupport.h"
#include "util/Utf.h"

namespace spreadsheet::calc::functions {
namespace {

// Lookups compare a key only with cells of its own kind (a number with numbers).
bool TypeMatches(const Value& a, const Value& b) {
    const auto rank = [](const Value& v) {
        return v.kind == Kind::Number    ? 0
               : v.kind == Kind::Text    ? 1
               : v.kind == Kind::Boolean ? 2
                                         : 3;
    };
    return rank(a) == rank(b);
}

// The position (0-based) of `key` in `cells` (one row or column), exact (with wildcards for a
// text) or the last one not above it in ascending order; nothing when none.
std::optional<std::size_t> Lookup(const std::vector<Value>& cells, const Value& key, int mode) {
    if (mode == 0) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (key.kind == Kind::Text && cells[i].kind == Kind::Text) {
                if (WildcardMatch(key.text, cells[i].text))
                    return i;
            } else if (cells[i].kind != Kind::Empty && TypeMatches(cells[i], key) &&
                       Evaluator::Compare(cells[i], key) == 0) {
                return i;
            }
        }
        return std::nullopt;
    }
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].kind == Kind::Empty || !TypeMatches(cells[i], key))
            continue;
        const int c = Evaluator::Compare(cells[i], key);
        if (mode > 0 ? c <= 0 : c >= 0)
            found = i;
        else
            break;
    }
    return found;
}

std::vector<Value> Line(Evaluator& e, const Area& a, bool row, std::int32_t index) {
    std::vector<Value> out;
    if (row)
        for (std::int32_t c = a.firstColumn; c <= a.lastColumn; ++c)
            out.push_back(e.cells().CellAt(a.sheet, index, c));
    else {
        // A whole column: only as far as the sheet holds cells.
        std::int32_t last = a.firstRow - 1;
        Area column = a;
        column.firstColumn = column.lastColumn = index;
        e.cells().ForEachCellIn(column,
                                [&](std::int32_t r, std::int32_t, const Value&) { last = r; });
        for (std::int32_t r = a.firstRow; r <= last; ++r)
            out.push_back(e.cells().CellAt(a.sheet, r, index));
    }
    return out;
}

}  // namespace

// VLOOKUP(key, table, column, [approximate]) and HLOOKUP(key, table, row, [approximate]).
Value TableLookup(Evaluator& e, const FormulaNode& call, bool vertical) {
    Expect(call, 3, 4);
    const Value key = e.EvaluateScalar(*call.children[0]);
    if (key.isError())
        return key;
    const Value table = e.Evaluate(*call.children[1]);
    if (table.kind != Kind::Area)
        return ValueError();
    const NumberArg index = NumberOf(e, *call.children[2]);
    if (!index.number)
        return index.error;
    bool approximate = true;
    if (call.children.size() > 3) {
        const Value v = e.EvaluateScalar(*call.children[3]);
        if (v.isError())
            return v;
        approximate = Evaluator::ToBoolean(v).value_or(true);
    }
    const Area& a = table.area;
    const std::int64_t width =
        vertical ? a.lastColumn - a.firstColumn + 1 : a.lastRow - a.firstRow + 1;
    const std::int64_t n = static_cast<std::int64_t>(std::trunc(*index.number));
    if (n < 1)
        return ValueError();
    if (n > width)
        return Value::Err(CellError::Ref);
    const auto keys = vertical ? Line(e, a, false, a.firstColumn) : Line(e, a, true, a.firstRow);
    const auto at = Lookup(keys, key, approximate ? 1 : 0);
    if (!at)
        return Value::Err(CellError::NA);
    const auto offset = static_cast<std::int32_t>(*at);
    const auto step = static_cast<std::int32_t>(n - 1);
    return vertical ? e.cells().CellAt(a.sheet, a.firstRow + offset, a.firstColumn + step)
                    : e.cells().CellAt(a.sheet, a.firstRow + step, a.firstColumn + offset);
}

Value Match(Evaluator& e, const FormulaNode& call) {
    Expect(call, 2, 3);
    const Value key = e.EvaluateScalar(*call.children[0]);
    if (key.isError())
        return key;
    const Value range = e.Evaluate(*call.children[1]);
    if (range.kind != Kind::Area)
        return Value::Err(CellError::NA);
    int mode = 1;
    if (call.children.size() > 2) {
        const NumberArg m = NumberOf(e, *call.children[2]);
        if (!m.number)
            return m.error;
        mode = *m.number > 0 ? 1 : *m.number < 0 ? -1 : 0;
    }
    const Area& a = range.area;
    std::vector<Value> cells;
    if (a.firstRow == a.lastRow)
        cells = Line(e, a, true, a.firstRow);
    else if (a.firstColumn == a.lastColumn)
        cells = Line(e, a, false, a.firstColumn);
    else
        return Value::Err(CellError::NA);
    const auto at = Lookup(cells, key, mode);
    return at ? Value::Num(double(*at + 1)) : Value::Err(CellError::NA);
}

Value Index(Evaluator& e, const FormulaNode& call) {
    Expect(call, 2, 3);
    const Value range = e.Evaluate(*call.children[0]);
    if (range.kind != Kind::Area)
        return ValueError();
    const Area& a = range.area;
    const NumberArg first = NumberOf(e, *call.children[1]);
    if (!first.number)
        return first.error;
    double row = *first.number, column = 0;
    if (call.children.size() > 2) {
        const NumberArg second = NumberOf(e, *call.children[2]);
        if (!second.number)
            return second.error;
        column = *second.number;
    } else if (a.firstRow == a.lastRow) {
        column = row;  // INDEX of one row takes the position along it
        row = 0;
    }
    const std::int64_t rows = a.lastRow - a.firstRow + 1,
                       columns = a.lastColumn - a.firstColumn + 1;
    const auto r = static_cast<std::int64_t>(std::trunc(row));
    const auto c = static_cast<std::int64_t>(std::trunc(column));
    if (r < 0 || c < 0 || r > rows || c > columns)
        return Value::Err(CellError::Ref);
    Area out = a;
    if (r > 0)
        out.firstRow = out.lastRow = a.firstRow + static_cast<std::int32_t>(r - 1);
    if (c > 0)
        out.firstColumn = out.lastColumn = a.firstColumn + static_cast<std::int32_t>(c - 1);
    if (r == 0 && c == 0 && !a.single())
        return ValueError();
    return Value::Block(out);
}

}  // namespace spreadsheet::calc::functions

namespace spreadsheet::calc::functions {

// OFFSET(reference, rows, columns, [height], [width]): the block moved and resized; #REF! when
// it leaves the sheet.
Value Offset(Evaluator& e, const FormulaNode& call) {
    Expect(call, 3, 5);
    const Value base = e.Evaluate(*call.children[0]);
    if (base.isError())
        return base;
    if (base.kind != Kind::Area)
        return ValueError();
    const Area& a = base.area;
    double parts[4] = {0, 0, double(a.lastRow - a.firstRow + 1),
                       double(a.lastColumn - a.firstColumn + 1)};
    for (std::size_t i = 1; i < call.children.size(); ++i) {
        const FormulaNode& node = *call.children[i];
        if (i >= 3 && node.kind == FormulaNode::Kind::Constant && node.value.kind == Kind::Empty)
            continue;  // a left-out height or width keeps the reference's
        const NumberArg n = NumberOf(e, node);
        if (!n.number)
            return n.error;
        parts[i - 1] = std::trunc(*n.number);
    }
    if (parts[2] < 1 || parts[3] < 1)
        return Value::Err(CellError::Ref);
    const double firstRow = a.firstRow + parts[0], firstColumn = a.firstColumn + parts[1];
    const double lastRow = firstRow + parts[2] - 1, lastColumn = firstColumn + parts[3] - 1;
    if (firstRow < 1 || firstColumn < 1 || lastRow > e.cells().maxRows() ||
        lastColumn > e.cells().maxColumns())
        return Value::Err(CellError::Ref);
    Area out;
    out.sheet = a.sheet;
    out.firstRow = static_cast<std::int32_t>(firstRow);
    out.firstColumn = static_cast<std::int32_t>(firstColumn);
    out.lastRow = static_cast<std::int32_t>(lastRow);
    out.lastColumn = static_cast<std::int32_t>(lastColumn);
    return Value::Block(out);
}

// INDIRECT(text, [a1]): the block the text names; #REF! when it names none.
Value Indirect(Evaluator& e, const FormulaNode& call) {
    Expect(call, 1, 2);
    const Value text = e.EvaluateScalar(*call.children[0]);
    if (text.isError())
        return text;
    bool a1 = true;
    if (call.children.size() > 1) {
        const Value v = e.EvaluateScalar(*call.children[1]);
        if (v.isError())
            return v;
        const auto b = Evaluator::ToBoolean(v);
        if (!b)
            return ValueError();
        a1 = *b;
    }
    const std::string reference = util::Utf16ToUtf8(Evaluator::ToText(text));
    const auto area = e.cells().AreaOfText(reference, a1, e.sheet(), e.row(), e.column());
    return area ? Value::Block(*area) : Value::Err(CellError::Ref);
}

// CHOOSE(index, value1, value2, ...): the value (or block) at the index.
Value Choose(Evaluator& e, const FormulaNode& call) {
    Expect(call, 2, 255);
    const NumberArg n = NumberOf(e, *call.children[0]);
    if (!n.number)
        return n.error;
    const double at = std::trunc(*n.number);
    if (at < 1 || at >= double(call.children.size()))
        return ValueError();
    return e.Evaluate(*call.children[static_cast<std::size_t>(at)]);
}

// ROW([reference]), COLUMN([reference]): the first row or column; ROWS, COLUMNS: how many.
Value Position(Evaluator& e, const FormulaNode& call) {
    const std::string& f = call.name;
    const bool counts = f == "ROWS" || f == "COLUMNS";
    const bool rows = f == "ROW" || f == "ROWS";
    Expect(call, counts ? 1 : 0, 1);
    if (call.children.empty())
        return Value::Num(rows ? e.row() : e.column());
    const Value v = e.Evaluate(*call.children[0]);
    if (v.isError())
        return v;
    if (v.kind != Kind::Area)
        return counts ? Value::Num(1) : ValueError();
    const Area& a = v.area;
    if (counts)
        return Value::Num(rows ? a.lastRow - a.firstRow + 1 : a.lastColumn - a.firstColumn + 1);
    return Value::Num(rows ? a.firstRow : a.firstColumn);
}

}  // namespace spreadsheet::calc::functions
