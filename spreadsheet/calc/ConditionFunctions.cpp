#include <cmath>
#include <cstdint>
#include <vector>

#include "spreadsheet/calc/FunctionSupport.h"

namespace spreadsheet::calc::functions {
namespace {

// A COUNTIF/SUMIF criterion: an operator and a value, "=x" matching with wildcards.
struct Criterion {
    ixion::fopcode_t op = ixion::fop_equal;
    Value value;
    bool Matches(const Value& cell) const {
        if (cell.isError())
            return false;
        const auto cellNumber =
            cell.kind == Kind::Number ? std::optional<double>(cell.number) : std::nullopt;
        if (value.kind == Kind::Number) {
            if (!cellNumber) {
                // A text that reads as the number counts only for "=".
                if (cell.kind != Kind::Text || op != ixion::fop_equal)
                    return op == ixion::fop_not_equal;
                const auto n = Evaluator::ToNumber(cell);
                return n && *n == value.number;
            }
            const double a = *cellNumber, b = value.number;
            switch (op) {
                case ixion::fop_equal:
                    return a == b;
                case ixion::fop_not_equal:
                    return a != b;
                case ixion::fop_less:
                    return a < b;
                case ixion::fop_greater:
                    return a > b;
                case ixion::fop_less_equal:
                    return a <= b;
                default:
                    return a >= b;
            }
        }
        if (value.kind == Kind::Boolean) {
            const bool same = cell.kind == Kind::Boolean && cell.number == value.number;
            return op == ixion::fop_not_equal ? !same : same && op == ixion::fop_equal;
        }
        const std::u16string& pattern = value.text;
        if (op == ixion::fop_equal || op == ixion::fop_not_equal) {
            bool same = false;
            if (pattern.empty())
                same = cell.kind == Kind::Empty || (cell.kind == Kind::Text && cell.text.empty());
            else
                same = cell.kind == Kind::Text && WildcardMatch(pattern, cell.text);
            return op == ixion::fop_equal ? same : !same;
        }
        if (cell.kind != Kind::Text)
            return false;
        const int c = Evaluator::Compare(cell, value);
        switch (op) {
            case ixion::fop_less:
                return c < 0;
            case ixion::fop_greater:
                return c > 0;
            case ixion::fop_less_equal:
                return c <= 0;
            default:
                return c >= 0;
        }
    }
};

Criterion CriterionOf(const Value& v) {
    Criterion c;
    if (v.kind != Kind::Text) {
        c.value = v.kind == Kind::Empty ? Value::Num(0) : v;
        return c;
    }
    std::u16string_view text = v.text;
    static const std::pair<std::u16string_view, ixion::fopcode_t> kOps[] = {
        {u"<=", ixion::fop_less_equal}, {u">=", ixion::fop_greater_equal},
        {u"<>", ixion::fop_not_equal},  {u"<", ixion::fop_less},
        {u">", ixion::fop_greater},     {u"=", ixion::fop_equal}};
    for (const auto& [prefix, op] : kOps) {
        if (text.substr(0, prefix.size()) == prefix) {
            c.op = op;
            text.remove_prefix(prefix.size());
            break;
        }
    }
    const Value rest = Value::Str(std::u16string(text));
    if (const auto n = Evaluator::ToNumber(rest); n && !text.empty())
        c.value = Value::Num(*n);
    else if (const auto b = Evaluator::ToBoolean(rest); b && !text.empty())
        c.value = Value::Bool(*b);
    else
        c.value = rest;
    return c;
}

}  // namespace

// COUNTIF(range, criterion), SUMIF(range, criterion, [sum range]), AVERAGEIF likewise.
Value Conditional(Evaluator& e, const FormulaNode& call) {
    const bool count = call.name == "COUNTIF";
    Expect(call, 2, count ? 2 : 3);
    const Value range = e.Evaluate(*call.children[0]);
    if (range.kind != Kind::Area)
        return ValueError();
    const Value criterionValue = e.EvaluateScalar(*call.children[1]);
    if (criterionValue.isError())
        return criterionValue;
    const Criterion criterion = CriterionOf(criterionValue);
    Area sumArea = range.area;
    if (call.children.size() > 2) {
        const Value s = e.Evaluate(*call.children[2]);
        if (s.kind != Kind::Area)
            return ValueError();
        sumArea.sheet = s.area.sheet;
        sumArea.firstRow = s.area.firstRow;
        sumArea.firstColumn = s.area.firstColumn;
        sumArea.lastRow = s.area.firstRow + (range.area.lastRow - range.area.firstRow);
        sumArea.lastColumn = s.area.firstColumn + (range.area.lastColumn - range.area.firstColumn);
    }
    double total = 0, matched = 0;
    const Area& a = range.area;
    const auto consider = [&](std::int32_t row, std::int32_t column, const Value& cell) {
        if (!criterion.Matches(cell))
            return;
        ++matched;
        if (count)
            return;
        const Value s = e.cells().CellAt(sumArea.sheet, sumArea.firstRow + (row - a.firstRow),
                                         sumArea.firstColumn + (column - a.firstColumn));
        if (s.kind == Kind::Number)
            total += s.number;
        else if (call.name == "AVERAGEIF")
            --matched;
    };
    // Empty cells match only a criterion that takes them; then every cell is looked at.
    if (criterion.Matches(Value())) {
        for (std::int32_t r = a.firstRow; r <= a.lastRow; ++r)
            for (std::int32_t c = a.firstColumn; c <= a.lastColumn; ++c)
                consider(r, c, e.cells().CellAt(a.sheet, r, c));
    } else {
        e.cells().ForEachCellIn(a, consider);
    }
    if (count)
        return Value::Num(matched);
    if (call.name == "AVERAGEIF")
        return matched ? Value::Num(total / matched) : Value::Err(CellError::Div0);
    return Value::Num(total);
}

}  // namespace spreadsheet::calc::functions

namespace spreadsheet::calc::functions {

// COUNTIFS(range1, criterion1, ...), SUMIFS(sum range, range1, criterion1, ...), AVERAGEIFS,
// MAXIFS and MINIFS likewise: the cells where every criterion holds in its range; every range
// of the same size, else #VALUE!.
Value MultiConditional(Evaluator& e, const FormulaNode& call) {
    const std::string& f = call.name;
    const bool count = f == "COUNTIFS";
    const std::size_t first = count ? 0 : 1;
    if (call.children.size() < first + 2 || (call.children.size() - first) % 2 != 0)
        Expect(call, first + 2, first + 2);
    Area target;
    if (!count) {
        const Value v = e.Evaluate(*call.children[0]);
        if (v.isError())
            return v;
        if (v.kind != Kind::Area)
            return ValueError();
        target = v.area;
    }
    std::vector<Area> ranges;
    std::vector<Criterion> criteria;
    for (std::size_t i = first; i < call.children.size(); i += 2) {
        const Value range = e.Evaluate(*call.children[i]);
        if (range.isError())
            return range;
        if (range.kind != Kind::Area)
            return ValueError();
        const Value c = e.EvaluateScalar(*call.children[i + 1]);
        if (c.isError())
            return c;
        ranges.push_back(range.area);
        criteria.push_back(CriterionOf(c));
    }
    const Area& a = ranges.front();
    const auto sameSize = [&](const Area& b) {
        return b.lastRow - b.firstRow == a.lastRow - a.firstRow &&
               b.lastColumn - b.firstColumn == a.lastColumn - a.firstColumn;
    };
    for (const Area& b : ranges)
        if (!sameSize(b))
            return ValueError();
    if (!count && !sameSize(target))
        return ValueError();
    double matched = 0, total = 0, low = INFINITY, high = -INFINITY;
    std::optional<Value> error;
    const auto consider = [&](std::int32_t row, std::int32_t column, const Value& cell) {
        if (error || !criteria.front().Matches(cell))
            return;
        const std::int32_t dr = row - a.firstRow, dc = column - a.firstColumn;
        for (std::size_t i = 1; i < ranges.size(); ++i)
            if (!criteria[i].Matches(e.cells().CellAt(ranges[i].sheet, ranges[i].firstRow + dr,
                                                      ranges[i].firstColumn + dc)))
                return;
        if (count) {
            ++matched;
            return;
        }
        const Value s =
            e.cells().CellAt(target.sheet, target.firstRow + dr, target.firstColumn + dc);
        if (s.isError()) {
            error = s;
            return;
        }
        if (s.kind != Kind::Number)
            return;
        ++matched;
        total += s.number;
        low = std::min(low, s.number);
        high = std::max(high, s.number);
    };
    // Empty cells match only a criterion that takes them; then every cell is looked at.
    if (criteria.front().Matches(Value())) {
        for (std::int32_t r = a.firstRow; r <= a.lastRow; ++r)
            for (std::int32_t c = a.firstColumn; c <= a.lastColumn; ++c)
                consider(r, c, e.cells().CellAt(a.sheet, r, c));
    } else {
        e.cells().ForEachCellIn(a, consider);
    }
    if (error)
        return *error;
    if (count)
        return Value::Num(matched);
    if (f == "SUMIFS")
        return Value::Num(total);
    if (f == "AVERAGEIFS")
        return matched ? Value::Num(total / matched) : Value::Err(CellError::Div0);
    if (f == "MAXIFS")
        return Value::Num(matched ? high : 0);
    return Value::Num(matched ? low : 0);  // MINIFS
}

}  // namespace spreadsheet::calc::functions
