#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <unordered_map>

#include <QString>

#include "spreadsheet/calc/Evaluator.h"
#include "spreadsheet/core/CellValues.h"
#include "util/OleDate.h"
#include "util/Tr.h"

namespace spreadsheet::calc {
namespace {

using Kind = Value::Kind;
using Args = std::vector<std::unique_ptr<FormulaNode>>;

Value ValueError() {
    return Value::Err(CellError::Value);
}

// The argument count a function takes, checked before it runs.
void Expect(const FormulaNode& call, std::size_t least, std::size_t most) {
    if (call.children.size() < least || call.children.size() > most)
        throw CannotCalculate{util::Tr("calculation", "%1 takes %2 to %3 arguments")
                                  .Arg(call.name)
                                  .Arg(std::to_string(least))
                                  .Arg(std::to_string(most))};
}

// A number argument; an error or a text that is no number stops the function with its error.
struct NumberArg {
    std::optional<double> number;
    Value error;
};
NumberArg NumberOf(Evaluator& e, const FormulaNode& node) {
    const Value v = e.EvaluateScalar(node);
    if (v.isError())
        return {std::nullopt, v};
    const auto n = Evaluator::ToNumber(v);
    return {n, n ? Value() : ValueError()};
}

double RoundTo15Digits(double x) {
    if (x == 0 || !std::isfinite(x))
        return x;
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(x))));
    const double scale = std::pow(10.0, 14 - exponent);
    return std::round(x * scale) / scale;
}

// ROUND, ROUNDUP, ROUNDDOWN: half away from zero, away from zero, towards zero, at `digits`.
Value Round(Evaluator& e, const FormulaNode& call, int mode) {
    Expect(call, mode == 0 ? 1 : 2, 2);
    const NumberArg x = NumberOf(e, *call.children[0]);
    if (!x.number)
        return x.error;
    double digits = 0;
    if (call.children.size() > 1) {
        const NumberArg d = NumberOf(e, *call.children[1]);
        if (!d.number)
            return d.error;
        digits = std::trunc(*d.number);
    }
    const double scale = std::pow(10.0, digits);
    const double scaled = RoundTo15Digits(*x.number * scale);
    double r = 0;
    if (mode == 0)
        r = std::round(scaled);
    else if (mode == 1)
        r = scaled < 0 ? std::floor(scaled) : std::ceil(scaled);
    else
        r = std::trunc(scaled);
    return Value::Num(r / scale);
}

// SUM, AVERAGE, MIN, MAX, COUNT, PRODUCT: numbers in areas count, texts and booleans in areas
// do not; a value typed as an argument counts when it reads as a number.
Value Aggregate(Evaluator& e, const FormulaNode& call) {
    const std::string& f = call.name;
    double sum = 0, product = 1, count = 0;
    double low = INFINITY, high = -INFINITY;
    std::optional<Value> error;
    for (const auto& arg : call.children) {
        const Value v = e.Evaluate(*arg);
        e.ForEachValue(v, [&](const Value& item, bool fromArea) {
            if (error)
                return;
            if (item.isError()) {
                if (f != "COUNT")
                    error = item;
                return;
            }
            std::optional<double> n;
            if (item.kind == Kind::Number)
                n = item.number;
            else if (!fromArea && item.kind != Kind::Empty)
                n = Evaluator::ToNumber(item);
            if (!n) {
                if (!fromArea && item.kind == Kind::Text && f != "COUNT")
                    error = ValueError();
                return;
            }
            sum += *n;
            product *= *n;
            low = std::min(low, *n);
            high = std::max(high, *n);
            ++count;
        });
    }
    if (error)
        return *error;
    if (f == "SUM")
        return Value::Num(sum);
    if (f == "COUNT")
        return Value::Num(count);
    if (f == "PRODUCT")
        return Value::Num(count ? product : 0);
    if (f == "AVERAGE")
        return count ? Value::Num(sum / count) : Value::Err(CellError::Div0);
    if (f == "MIN")
        return Value::Num(count ? low : 0);
    return Value::Num(count ? high : 0);  // MAX
}

Value CountA(Evaluator& e, const FormulaNode& call, bool blanks) {
    double count = 0;
    for (const auto& arg : call.children) {
        const Value v = e.Evaluate(*arg);
        if (blanks) {
            if (v.kind != Kind::Area)
                throw CannotCalculate{util::Tr("calculation", "COUNTBLANK takes a range")};
            const Area& a = v.area;
            double filled = 0;
            e.ForEachValue(v, [&](const Value& item, bool) {
                if (!(item.kind == Kind::Empty || (item.kind == Kind::Text && item.text.empty())))
                    ++filled;
            });
            count += double(a.lastRow - a.firstRow + 1) * double(a.lastColumn - a.firstColumn + 1) -
                     filled;
            continue;
        }
        e.ForEachValue(v, [&](const Value& item, bool fromArea) {
            if (item.kind != Kind::Empty || !fromArea)
                ++count;
        });
    }
    return Value::Num(count);
}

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

QString AsQ(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
std::u16string FromQ(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

// LEFT, RIGHT, MID, LEN, TRIM, UPPER, LOWER, CONCATENATE over UTF-16 units, as the application
// counts a text's characters.
Value TextFunction(Evaluator& e, const FormulaNode& call) {
    const std::string& f = call.name;
    if (f == "CONCATENATE") {
        std::u16string out;
        for (const auto& arg : call.children) {
            const Value v = e.EvaluateScalar(*arg);
            if (v.isError())
                return v;
            out += Evaluator::ToText(v);
        }
        return Value::Str(std::move(out));
    }
    Expect(call, 1, f == "MID" ? 3 : (f == "LEFT" || f == "RIGHT") ? 2 : 1);
    if (f == "MID" && call.children.size() != 3)
        Expect(call, 3, 3);
    const Value v = e.EvaluateScalar(*call.children[0]);
    if (v.isError())
        return v;
    const std::u16string text = Evaluator::ToText(v);
    if (f == "LEN")
        return Value::Num(double(text.size()));
    if (f == "UPPER")
        return Value::Str(FromQ(AsQ(text).toUpper()));
    if (f == "LOWER")
        return Value::Str(FromQ(AsQ(text).toLower()));
    if (f == "TRIM") {
        std::u16string out;
        for (char16_t c : text) {
            if (c == u' ' && (out.empty() || out.back() == u' '))
                continue;
            out += c;
        }
        if (!out.empty() && out.back() == u' ')
            out.pop_back();
        return Value::Str(std::move(out));
    }
    double count = 1;
    if (call.children.size() > 1) {
        const NumberArg n = NumberOf(e, *call.children[f == "MID" ? 2 : 1]);
        if (!n.number)
            return n.error;
        count = std::trunc(*n.number);
    }
    if (count < 0)
        return ValueError();
    const auto take = static_cast<std::size_t>(std::min<double>(count, double(text.size())));
    if (f == "LEFT")
        return Value::Str(text.substr(0, take));
    if (f == "RIGHT")
        return Value::Str(text.substr(text.size() - take));
    const NumberArg start = NumberOf(e, *call.children[1]);
    if (!start.number)
        return start.error;
    if (*start.number < 1)
        return ValueError();
    const double from = std::trunc(*start.number) - 1;
    if (from >= double(text.size()))
        return Value::Str({});
    return Value::Str(text.substr(static_cast<std::size_t>(from), take));
}

Value DateFunction(Evaluator& e, const FormulaNode& call) {
    const std::string& f = call.name;
    const bool date1904 = e.cells().date1904();
    if (f == "TODAY" || f == "NOW") {
        Expect(call, 0, 0);
        const double now = e.cells().Now();
        const auto serial = SerialFromOleDate(f == "TODAY" ? std::floor(now) : now, date1904);
        return serial ? Value::Num(*serial) : Value::Err(CellError::Num);
    }
    if (f == "DATE") {
        Expect(call, 3, 3);
        double parts[3];
        for (int i = 0; i < 3; ++i) {
            const NumberArg n = NumberOf(e, *call.children[std::size_t(i)]);
            if (!n.number)
                return n.error;
            parts[i] = std::trunc(*n.number);
        }
        double year = parts[0];
        if (year < 1900 && !date1904)
            year += 1900;  // DATE(24,1,1) is 1924
        if (year < 1904 && date1904)
            year += 1900;
        if (year < 1900 || year > 9999)
            return Value::Err(CellError::Num);
        // Months and days past their range carry over, as in the application.
        const double monthIndex = (year * 12 + parts[1] - 1);
        const int y = static_cast<int>(std::floor(monthIndex / 12));
        const int m = static_cast<int>(monthIndex - double(y) * 12) + 1;
        const auto first = SerialOfDate(y, m, 1, date1904);
        if (!first)
            return Value::Err(CellError::Num);
        const double serial = *first + parts[2] - 1;
        return serial < 0 ? Value::Err(CellError::Num) : Value::Num(serial);
    }
    Expect(call, 1, 1);
    const NumberArg n = NumberOf(e, *call.children[0]);
    if (!n.number)
        return n.error;
    int year = 0, month = 0, day = 0;
    if (!DateOfSerial(*n.number, date1904, year, month, day))
        return Value::Err(CellError::Num);
    return Value::Num(f == "YEAR" ? year : f == "MONTH" ? month : day);
}

Value Logical(Evaluator& e, const FormulaNode& call) {
    const std::string& f = call.name;
    if (f == "IF") {
        Expect(call, 1, 3);
        const Value test = e.EvaluateScalar(*call.children[0]);
        if (test.isError())
            return test;
        const auto b = Evaluator::ToBoolean(test);
        if (!b)
            return ValueError();
        const std::size_t branch = *b ? 1 : 2;
        if (branch >= call.children.size())
            return Value::Bool(false);
        const FormulaNode& node = *call.children[branch];
        if (node.kind == FormulaNode::Kind::Constant && node.value.kind == Kind::Empty)
            return Value::Num(0);  // IF(x,,1): a left-out branch gives 0
        return e.Evaluate(node);
    }
    if (f == "IFERROR" || f == "IFNA") {
        Expect(call, 2, 2);
        const Value v = e.EvaluateScalar(*call.children[0]);
        const bool caught = v.isError() && (f == "IFERROR" || v.error == CellError::NA);
        return caught ? e.Evaluate(*call.children[1]) : v;
    }
    if (f == "NOT") {
        Expect(call, 1, 1);
        const Value v = e.EvaluateScalar(*call.children[0]);
        if (v.isError())
            return v;
        const auto b = Evaluator::ToBoolean(v);
        return b ? Value::Bool(!*b) : ValueError();
    }
    // AND, OR: booleans and numbers count, texts and empty cells in areas do not.
    bool any = false, all = true, seen = false;
    std::optional<Value> error;
    for (const auto& arg : call.children) {
        e.ForEachValue(e.Evaluate(*arg), [&](const Value& item, bool fromArea) {
            if (error)
                return;
            if (item.isError()) {
                error = item;
                return;
            }
            if (item.kind == Kind::Empty || (fromArea && item.kind == Kind::Text))
                return;
            const auto b = Evaluator::ToBoolean(item);
            if (!b) {
                error = ValueError();
                return;
            }
            seen = true;
            any |= *b;
            all &= *b;
        });
    }
    if (error)
        return *error;
    if (!seen)
        return ValueError();
    return Value::Bool(f == "AND" ? all : any);
}

Value Information(Evaluator& e, const FormulaNode& call) {
    Expect(call, 1, 1);
    const Value v = e.EvaluateScalar(*call.children[0]);
    const std::string& f = call.name;
    if (f == "ISERROR")
        return Value::Bool(v.isError());
    if (f == "ISNA")
        return Value::Bool(v.isError() && v.error == CellError::NA);
    if (f == "ISBLANK")
        return Value::Bool(v.kind == Kind::Empty);
    if (f == "ISNUMBER")
        return Value::Bool(v.kind == Kind::Number);
    return Value::Bool(v.kind == Kind::Text);  // ISTEXT
}

Value Arithmetic(Evaluator& e, const FormulaNode& call) {
    const std::string& f = call.name;
    Expect(call, f == "MOD" || f == "POWER" ? 2 : 1, f == "MOD" || f == "POWER" ? 2 : 1);
    const NumberArg a = NumberOf(e, *call.children[0]);
    if (!a.number)
        return a.error;
    if (f == "ABS")
        return Value::Num(std::fabs(*a.number));
    if (f == "INT")
        return Value::Num(std::floor(*a.number));
    if (f == "SQRT")
        return *a.number < 0 ? Value::Err(CellError::Num) : Value::Num(std::sqrt(*a.number));
    const NumberArg b = NumberOf(e, *call.children[1]);
    if (!b.number)
        return b.error;
    if (f == "POWER") {
        const double r = std::pow(*a.number, *b.number);
        return std::isfinite(r) ? Value::Num(r) : Value::Err(CellError::Num);
    }
    if (*b.number == 0)
        return Value::Err(CellError::Div0);
    return Value::Num(*a.number - *b.number * std::floor(*a.number / *b.number));  // MOD
}

using Handler = Value (*)(Evaluator&, const FormulaNode&);

const std::unordered_map<std::string, Handler>& Table() {
    static const std::unordered_map<std::string, Handler> table = [] {
        std::unordered_map<std::string, Handler> t;
        for (const char* name : {"SUM", "AVERAGE", "MIN", "MAX", "COUNT", "PRODUCT"})
            t[name] = Aggregate;
        t["COUNTA"] = [](Evaluator& e, const FormulaNode& c) { return CountA(e, c, false); };
        t["COUNTBLANK"] = [](Evaluator& e, const FormulaNode& c) { return CountA(e, c, true); };
        for (const char* name : {"COUNTIF", "SUMIF", "AVERAGEIF"})
            t[name] = Conditional;
        t["VLOOKUP"] = [](Evaluator& e, const FormulaNode& c) { return TableLookup(e, c, true); };
        t["HLOOKUP"] = [](Evaluator& e, const FormulaNode& c) { return TableLookup(e, c, false); };
        t["MATCH"] = Match;
        t["INDEX"] = Index;
        t["ROUND"] = [](Evaluator& e, const FormulaNode& c) { return Round(e, c, 0); };
        t["ROUNDUP"] = [](Evaluator& e, const FormulaNode& c) { return Round(e, c, 1); };
        t["ROUNDDOWN"] = [](Evaluator& e, const FormulaNode& c) { return Round(e, c, 2); };
        for (const char* name : {"ABS", "INT", "SQRT", "MOD", "POWER"})
            t[name] = Arithmetic;
        for (const char* name :
             {"LEFT", "RIGHT", "MID", "LEN", "TRIM", "UPPER", "LOWER", "CONCATENATE"})
            t[name] = TextFunction;
        for (const char* name : {"DATE", "YEAR", "MONTH", "DAY", "TODAY", "NOW"})
            t[name] = DateFunction;
        for (const char* name : {"IF", "IFERROR", "IFNA", "AND", "OR", "NOT"})
            t[name] = Logical;
        for (const char* name : {"ISERROR", "ISNA", "ISBLANK", "ISNUMBER", "ISTEXT"})
            t[name] = Information;
        t["TRUE"] = [](Evaluator&, const FormulaNode&) { return Value::Bool(true); };
        t["FALSE"] = [](Evaluator&, const FormulaNode&) { return Value::Bool(false); };
        t["NA"] = [](Evaluator&, const FormulaNode&) { return Value::Err(CellError::NA); };
        t["PI"] = [](Evaluator&, const FormulaNode&) { return Value::Num(M_PI); };
        t["RAND"] = [](Evaluator&, const FormulaNode&) {
            static thread_local std::mt19937_64 engine{std::random_device{}()};
            return Value::Num(std::uniform_real_distribution<double>(0, 1)(engine));
        };
        return t;
    }();
    return table;
}

}  // namespace

Value CallFunction(Evaluator& evaluator, const FormulaNode& call) {
    const auto& table = Table();
    const auto it = table.find(call.name);
    if (it == table.end())
        throw CannotCalculate{
            util::Tr("calculation", "the function %1 is not available").Arg(call.name)};
    return it->second(evaluator, call);
}

bool IsVolatileFunction(std::string_view upperName) {
    return upperName == "TODAY" || upperName == "NOW" || upperName == "RAND" ||
           upperName == "RANDBETWEEN" || upperName == "OFFSET" || upperName == "INDIRECT";
}

std::optional<double> SerialOfDate(int year, int month, int day, bool date1904) {
    const long long days =
        util::DaysFromCivil(year, month, day) - util::DaysFromCivil(1899, 12, 30);
    return SerialFromOleDate(static_cast<double>(days), date1904);
}

bool DateOfSerial(double serial, bool date1904, int& year, int& month, int& day) {
    if (!date1904 && serial >= 60 && serial < 61) {
        year = 1900, month = 2, day = 29;  // the 1900 system's phantom day
        return true;
    }
    // Serial 0 of the 1904 system is 1904-01-01 itself.
    const auto ole = date1904 && serial >= 0 && serial < 1
                         ? std::optional<double>(1462)
                         : OleDateFromSerial(std::floor(serial), date1904);
    if (!ole)
        return false;
    if (*ole < 1 && !date1904) {
        year = 1900, month = 1, day = 0;  // serial 0 shows as 1900-01-00
        return true;
    }
    util::CivilFromDays(static_cast<long long>(*ole) + util::DaysFromCivil(1899, 12, 30), year,
                        month, day);
    return true;
}

}  // namespace spreadsheet::calc
