#include "spreadsheet/calc/Evaluator.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <QString>

#include "util/Tr.h"
#include "util/Utf.h"

namespace spreadsheet::calc {
namespace {

// Names that refer to names deeper than this are taken as a loop.
constexpr int kMaxNameDepth = 64;

QString AsQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string_view TrimSpaces(std::u16string_view text) {
    while (!text.empty() && text.front() == u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    return text;
}

// A text that reads as a number the way the application reads one typed into a formula's
// argument: digits with an optional sign, point and exponent, in any locale the same.
std::optional<double> TextAsNumber(std::u16string_view text) {
    text = TrimSpaces(text);
    if (text.empty() || text.size() > 64)
        return std::nullopt;
    std::string ascii;
    for (char16_t c : text) {
        if (c > 0x7F)
            return std::nullopt;
        ascii += static_cast<char>(c);
    }
    std::string_view view = ascii;
    if (view.front() == '+')
        view.remove_prefix(1);
    double number = 0;
    const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), number);
    if (ec != std::errc() || end != view.data() + view.size() || !std::isfinite(number))
        return std::nullopt;
    return number;
}

int TypeRank(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Number:
        case Value::Kind::Empty:
            return 0;
        case Value::Kind::Text:
            return 1;
        case Value::Kind::Boolean:
            return 2;
        default:
            return 3;
    }
}

}  // namespace

std::u16string NumberToText(double value) {
    if (value == 0)
        return u"0";
    char buffer[40];
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-9 && magnitude < 1e15) {
        std::snprintf(buffer, sizeof buffer, "%.15g", value);
        // %.15g may still choose an exponent for small numbers; the application writes them out.
        if (std::string_view(buffer).find('e') != std::string_view::npos) {
            std::snprintf(buffer, sizeof buffer, "%.15f", value);
            std::string text = buffer;
            while (!text.empty() && text.back() == '0')
                text.pop_back();
            if (!text.empty() && text.back() == '.')
                text.pop_back();
            return util::Utf8ToUtf16(text);
        }
        return util::Utf8ToUtf16(buffer);
    }
    std::snprintf(buffer, sizeof buffer, "%.14E", value);
    std::string text = buffer;  // 1.23400000000000E+020
    const std::size_t e = text.find('E');
    std::string mantissa = text.substr(0, e), exponent = text.substr(e + 1);
    while (mantissa.back() == '0')
        mantissa.pop_back();
    if (mantissa.back() == '.')
        mantissa.pop_back();
    const char sign = exponent.front();
    std::string digits = exponent.substr(1);
    while (digits.size() > 2 && digits.front() == '0')
        digits.erase(digits.begin());
    return util::Utf8ToUtf16(mantissa + "E" + sign + digits);
}

bool WildcardMatch(std::u16string_view pattern, std::u16string_view text) {
    const QString p = AsQString(pattern).toCaseFolded();
    const QString t = AsQString(text).toCaseFolded();
    // Iterative match with one remembered star: linear in most cases, never exponential.
    qsizetype pi = 0, ti = 0, star = -1, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == u'~' && pi + 1 < p.size() &&
            (p[pi + 1] == u'*' || p[pi + 1] == u'?' || p[pi + 1] == u'~')) {
            if (p[pi + 1] == t[ti]) {
                pi += 2;
                ++ti;
                continue;
            }
        } else if (pi < p.size() && p[pi] == u'*') {
            star = pi++;
            mark = ti;
            continue;
        } else if (pi < p.size() && (p[pi] == u'?' || p[pi] == t[ti])) {
            ++pi;
            ++ti;
            continue;
        }
        if (star < 0)
            return false;
        pi = star + 1;
        ti = ++mark;
    }
    while (pi < p.size() && p[pi] == u'*')
        ++pi;
    return pi == p.size();
}

std::optional<double> Evaluator::ToNumber(const Value& value) {
    switch (value.kind) {
        case Value::Kind::Empty:
            return 0.0;
        case Value::Kind::Number:
        case Value::Kind::Boolean:
            return value.number;
        case Value::Kind::Text:
            return TextAsNumber(value.text);
        default:
            return std::nullopt;
    }
}

std::u16string Evaluator::ToText(const Value& value) {
    switch (value.kind) {
        case Value::Kind::Number:
            return NumberToText(value.number);
        case Value::Kind::Boolean:
            return value.number != 0 ? u"TRUE" : u"FALSE";
        case Value::Kind::Text:
            return value.text;
        default:
            return {};
    }
}

std::optional<bool> Evaluator::ToBoolean(const Value& value) {
    switch (value.kind) {
        case Value::Kind::Empty:
            return false;
        case Value::Kind::Number:
        case Value::Kind::Boolean:
            return value.number != 0;
        case Value::Kind::Text: {
            const QString text = AsQString(value.text);
            if (text.compare(u"TRUE", Qt::CaseInsensitive) == 0)
                return true;
            if (text.compare(u"FALSE", Qt::CaseInsensitive) == 0)
                return false;
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

int Evaluator::Compare(const Value& a, const Value& b) {
    // An empty cell compares as 0 with a number, as "" with a text, as FALSE with a boolean.
    Value left = a, right = b;
    if (left.kind == Value::Kind::Empty && right.kind == Value::Kind::Text)
        left = Value::Str({});
    if (right.kind == Value::Kind::Empty && left.kind == Value::Kind::Text)
        right = Value::Str({});
    if (left.kind == Value::Kind::Empty && right.kind == Value::Kind::Boolean)
        left = Value::Bool(false);
    if (right.kind == Value::Kind::Empty && left.kind == Value::Kind::Boolean)
        right = Value::Bool(false);
    const int rankA = TypeRank(left), rankB = TypeRank(right);
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    if (left.kind == Value::Kind::Text)
        return AsQString(left.text).compare(AsQString(right.text), Qt::CaseInsensitive);
    return left.number < right.number ? -1 : left.number > right.number ? 1 : 0;
}

Value Evaluator::Scalar(const Value& value) {
    if (value.kind != Value::Kind::Area)
        return value;
    const Area& a = value.area;
    if (a.single())
        return cells_.CellAt(a.sheet, a.firstRow, a.firstColumn);
    // A block where one value is wanted: the cell in the formula's own row (a column) or column
    // (a row), as the application intersects them.
    if (a.firstColumn == a.lastColumn && row_ >= a.firstRow && row_ <= a.lastRow)
        return cells_.CellAt(a.sheet, row_, a.firstColumn);
    if (a.firstRow == a.lastRow && column_ >= a.firstColumn && column_ <= a.lastColumn)
        return cells_.CellAt(a.sheet, a.firstRow, column_);
    return Value::Err(CellError::Value);
}

void Evaluator::ForEachValue(const Value& value, const std::function<void(const Value&, bool)>& f) {
    if (value.kind != Value::Kind::Area) {
        f(value, false);
        return;
    }
    cells_.ForEachCellIn(value.area,
                         [&](std::int32_t, std::int32_t, const Value& cell) { f(cell, true); });
}

Value Evaluator::Result(const FormulaNode& node) {
    Value out = EvaluateScalar(node);
    if (out.kind == Value::Kind::Empty)
        return Value::Num(0);  // =A1 of an empty A1 shows 0
    if (out.kind == Value::Kind::Number && !std::isfinite(out.number))
        return Value::Err(CellError::Num);
    return out;
}

Value Evaluator::Evaluate(const FormulaNode& node) {
    switch (node.kind) {
        case FormulaNode::Kind::Constant:
            return node.value;
        case FormulaNode::Kind::Reference:
            return Value::Block(node.area);
        case FormulaNode::Kind::Name: {
            const FormulaNode* tree = cells_.NameTree(node.name, sheet_);
            if (!tree)
                return Value::Err(CellError::Name);
            if (++depth_ > kMaxNameDepth)
                throw CannotCalculate{
                    util::Tr("calculation", "the name %1 refers to itself").Arg(node.name)};
            Value out = Evaluate(*tree);
            --depth_;
            return out;
        }
        case FormulaNode::Kind::Function:
            return CallFunction(*this, node);
        case FormulaNode::Kind::Negate: {
            const Value v = EvaluateScalar(*node.children[0]);
            if (v.isError())
                return v;
            const auto n = ToNumber(v);
            return n ? Value::Num(-*n) : Value::Err(CellError::Value);
        }
        case FormulaNode::Kind::Binary:
            return Binary(node.op, EvaluateScalar(*node.children[0]),
                          EvaluateScalar(*node.children[1]));
    }
    return Value::Err(CellError::Value);
}

Value Evaluator::Binary(ixion::fopcode_t op, const Value& left, const Value& right) {
    if (left.isError())
        return left;
    if (right.isError())
        return right;
    switch (op) {
        case ixion::fop_concat:
            return Value::Str(ToText(left) + ToText(right));
        case ixion::fop_equal:
            return Value::Bool(Compare(left, right) == 0);
        case ixion::fop_not_equal:
            return Value::Bool(Compare(left, right) != 0);
        case ixion::fop_less:
            return Value::Bool(Compare(left, right) < 0);
        case ixion::fop_greater:
            return Value::Bool(Compare(left, right) > 0);
        case ixion::fop_less_equal:
            return Value::Bool(Compare(left, right) <= 0);
        case ixion::fop_greater_equal:
            return Value::Bool(Compare(left, right) >= 0);
        default:
            break;
    }
    const auto a = ToNumber(left), b = ToNumber(right);
    if (!a || !b)
        return Value::Err(CellError::Value);
    switch (op) {
        case ixion::fop_plus:
            return Value::Num(*a + *b);
        case ixion::fop_minus:
            return Value::Num(*a - *b);
        case ixion::fop_multiply:
            return Value::Num(*a * *b);
        case ixion::fop_divide:
            return *b == 0 ? Value::Err(CellError::Div0) : Value::Num(*a / *b);
        case ixion::fop_exponent: {
            if (*a == 0 && *b < 0)
                return Value::Err(CellError::Div0);
            const double r = std::pow(*a, *b);
            return std::isfinite(r) ? Value::Num(r) : Value::Err(CellError::Num);
        }
        default:
            return Value::Err(CellError::Value);
    }
}

}  // namespace spreadsheet::calc
