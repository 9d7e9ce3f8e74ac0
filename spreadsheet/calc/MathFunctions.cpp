#include <cmath>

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
