#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "spreadsheet/calc/FunctionSupport.h"

namespace spreadsheet::calc::functions {
namespace {

double RoundTo15Digits(double x) {
    if (x == 0 || !std::isfinite(x))
        return x;
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(x))));
    const double scale = std::pow(10.0, 14 - exponent);
    return std::round(x * scale) / scale;
}

}  // namespace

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

}  // namespace spreadsheet::calc::functions

namespace spreadsheet::calc::functions {
namespace {

// An argument of SUMPRODUCT taken element by element: rows × columns values, read when asked.
struct Array {
    std::int64_t rows = 1, columns = 1;
    std::function<Value(std::int64_t, std::int64_t)> at;
};

// The functions whose arguments take whole blocks, so that a block inside them is no array
// to lift element by element (ROW and COLUMN of a block would be arrays: not among them).
bool TakesBlocks(const std::string& name) {
    static const char* const kNames[] = {
        "SUM",     "AVERAGE", "MIN",        "MAX",       "COUNT",    "COUNTA", "COUNTBLANK",
        "PRODUCT", "COUNTIF", "SUMIF",      "AVERAGEIF", "COUNTIFS", "SUMIFS", "AVERAGEIFS",
        "MAXIFS",  "MINIFS",  "VLOOKUP",    "HLOOKUP",   "INDEX",    "MATCH",  "OFFSET",
        "ROWS",    "COLUMNS", "SUMPRODUCT", "INDIRECT"};
    for (const char* n : kNames)
        if (name == n)
            return true;
    return false;
}

bool ReadsBlock(const FormulaNode& node) {
    if (node.kind == FormulaNode::Kind::Reference)
        return !node.area.single();
    if (node.kind == FormulaNode::Kind::Name)
        return true;  // may stand for a block
    for (const auto& child : node.children)
        if (ReadsBlock(*child))
            return true;
    return false;
}

Array ArrayOf(Evaluator& e, const FormulaNode& node) {
    Array out;
    if (node.kind == FormulaNode::Kind::Binary || node.kind == FormulaNode::Kind::Negate) {
        const bool negate = node.kind == FormulaNode::Kind::Negate;
        const Array left = ArrayOf(e, *node.children[0]);
        const Array right = negate ? Array{1, 1, {}} : ArrayOf(e, *node.children[1]);
        out.rows = std::max(left.rows, right.rows);
        out.columns = std::max(left.columns, right.columns);
        // A smaller operand repeats when it is one row or column, else gives #N/A beyond it.
        const auto pick = [](const Array& a, std::int64_t r, std::int64_t c) {
            if ((a.rows > 1 && r >= a.rows) || (a.columns > 1 && c >= a.columns))
                return Value::Err(CellError::NA);
            return a.at(a.rows == 1 ? 0 : r, a.columns == 1 ? 0 : c);
        };
        if (negate) {
            out.at = [left, pick](std::int64_t r, std::int64_t c) {
                return Evaluator::Binary(ixion::fop_minus, Value::Num(0), pick(left, r, c));
            };
        } else {
            out.at = [left, right, pick, op = node.op](std::int64_t r, std::int64_t c) {
                return Evaluator::Binary(op, pick(left, r, c), pick(right, r, c));
            };
        }
        return out;
    }
    if (node.kind == FormulaNode::Kind::Function && !TakesBlocks(node.name) && ReadsBlock(node))
        throw CannotCalculate{
            util::Tr("calculation", "SUMPRODUCT over %1 of a range is not calculated")
                .Arg(node.name)};
    const Value v = e.Evaluate(node);
    if (v.kind != Kind::Area) {
        out.at = [v](std::int64_t, std::int64_t) { return v; };
        return out;
    }
    const Area a = v.area;
    out.rows = a.lastRow - a.firstRow + 1;
    out.columns = a.lastColumn - a.firstColumn + 1;
    out.at = [&e, a](std::int64_t r, std::int64_t c) {
        return e.cells().CellAt(a.sheet, a.firstRow + static_cast<std::int32_t>(r),
                                a.firstColumn + static_cast<std::int32_t>(c));
    };
    return out;
}

}  // namespace

// SUMPRODUCT(array1, ...): the sum of the products of the arrays' elements, which are ranges
// or operators over ranges ((A1:A9="x")*B1:B9); anything but a number counts as 0, an error
// stops it, arrays of different sizes give #VALUE!.
Value SumProduct(Evaluator& e, const FormulaNode& call) {
    Expect(call, 1, 255);
    std::vector<Array> arrays;
    for (const auto& arg : call.children) {
        arrays.push_back(ArrayOf(e, *arg));
        if (arrays.back().rows != arrays.front().rows ||
            arrays.back().columns != arrays.front().columns)
            return ValueError();
    }
    double sum = 0;
    for (std::int64_t r = 0; r < arrays.front().rows; ++r) {
        for (std::int64_t c = 0; c < arrays.front().columns; ++c) {
            double product = 1;
            for (const Array& a : arrays) {
                const Value v = a.at(r, c);
                if (v.isError())
                    return v;
                product *= v.kind == Kind::Number ? v.number : 0;
            }
            sum += product;
        }
    }
    return Value::Num(sum);
}

}  // namespace spreadsheet::calc::functions
