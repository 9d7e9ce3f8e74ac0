#include <algorithm>
#include <cmath>

#include "spreadsheet/calc/FunctionSupport.h"
#include "spreadsheet/core/FormatCode.h"

namespace spreadsheet::calc::functions {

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

}  // namespace spreadsheet::calc::functions

namespace spreadsheet::calc::functions {
namespace {

// A text argument; an error stops the function with it.
struct TextArg {
    std::optional<std::u16string> text;
    Value error;
};
TextArg TextOf(Evaluator& e, const FormulaNode& node) {
    const Value v = e.EvaluateScalar(node);
    if (v.isError())
        return {std::nullopt, v};
    return {Evaluator::ToText(v), {}};
}

// A whole number argument (truncated); an error or a text that is no number stops the function.
std::optional<double> WholeOf(Evaluator& e, const FormulaNode& node, Value& error) {
    const NumberArg n = NumberOf(e, node);
    if (!n.number)
        error = n.error;
    return n.number ? std::optional<double>(std::trunc(*n.number)) : std::nullopt;
}

}  // namespace

// TEXT(value, format): the value as the format code shows it, by the engine's one renderer.
Value Text(Evaluator& e, const FormulaNode& call) {
    Expect(call, 2, 2);
    const Value v = e.EvaluateScalar(*call.children[0]);
    if (v.isError())
        return v;
    const TextArg code = TextOf(e, *call.children[1]);
    if (!code.text)
        return code.error;
    if (v.kind == Kind::Boolean)
        return Value::Str(Evaluator::ToText(v));
    const auto number = Evaluator::ToNumber(v);
    if (!number)
        return Value::Str(FormatTextWithCode(v.text, *code.text));
    const FormattedNumber shown = FormatNumberWithCode(*number, *code.text, e.cells().date1904());
    switch (shown.outcome) {
        case FormattedNumber::Outcome::Shown:
            return Value::Str(shown.text);
        case FormattedNumber::Outcome::General:
            return Value::Str(NumberToText(*number));
        default:
            return ValueError();
    }
}

// VALUE(text): a number, a percentage ("50%") or a number with thousands separators.
Value NumberValue(Evaluator& e, const FormulaNode& call) {
    Expect(call, 1, 1);
    const Value v = e.EvaluateScalar(*call.children[0]);
    if (v.isError() || v.kind == Kind::Number)
        return v;
    if (v.kind == Kind::Empty)
        return Value::Num(0);
    if (v.kind != Kind::Text)
        return ValueError();
    std::u16string text;
    for (char16_t c : v.text)
        if (c != u',')
            text += c;
    while (!text.empty() && text.back() == u' ')
        text.pop_back();
    double scale = 1;
    if (!text.empty() && text.back() == u'%') {
        text.pop_back();
        scale = 100;
    }
    const auto n = Evaluator::ToNumber(Value::Str(text));
    return n && !text.empty() ? Value::Num(*n / scale) : ValueError();
}

// FIND(what, within, [start]) with letter case and no wildcards; SEARCH without case and with
// * ? ~. The 1-based position, or #VALUE! when it is not there.
Value Find(Evaluator& e, const FormulaNode& call) {
    Expect(call, 2, 3);
    const TextArg what = TextOf(e, *call.children[0]);
    if (!what.text)
        return what.error;
    const TextArg within = TextOf(e, *call.children[1]);
    if (!within.text)
        return within.error;
    Value error;
    double start = 1;
    if (call.children.size() > 2) {
        const auto s = WholeOf(e, *call.children[2], error);
        if (!s)
            return error;
        start = *s;
    }
    if (start < 1 || start > double(within.text->size()) + 1)
        return ValueError();
    const auto from = static_cast<std::size_t>(start - 1);
    if (call.name == "FIND") {
        const std::size_t at = within.text->find(*what.text, from);
        return at == std::u16string::npos ? ValueError() : Value::Num(double(at + 1));
    }
    if (what.text->empty())
        return Value::Num(start);
    const std::u16string pattern = *what.text + u"*";
    for (std::size_t at = from; at < within.text->size(); ++at)
        if (WildcardMatch(pattern, std::u16string_view(*within.text).substr(at)))
            return Value::Num(double(at + 1));
    return ValueError();
}

// SUBSTITUTE(text, old, new, [instance]), REPLACE(text, start, count, new), REPT(text, n),
// EXACT(a, b).
Value Substitute(Evaluator& e, const FormulaNode& call) {
    const std::string& f = call.name;
    Expect(call,
           f == "REPT" || f == "EXACT" ? 2
           : f == "REPLACE"            ? 4
                                       : 3,
           f == "REPT" || f == "EXACT" ? 2 : 4);
    const TextArg text = TextOf(e, *call.children[0]);
    if (!text.text)
        return text.error;
    Value error;
    if (f == "EXACT") {
        const TextArg other = TextOf(e, *call.children[1]);
        return other.text ? Value::Bool(*text.text == *other.text) : other.error;
    }
    if (f == "REPT") {
        const auto n = WholeOf(e, *call.children[1], error);
        if (!n)
            return error;
        if (*n < 0 || *n * double(text.text->size()) > 32767)
            return ValueError();
        std::u16string out;
        for (double i = 0; i < *n; ++i)
            out += *text.text;
        return Value::Str(std::move(out));
    }
    if (f == "REPLACE") {
        const auto start = WholeOf(e, *call.children[1], error);
        if (!start)
            return error;
        const auto count = WholeOf(e, *call.children[2], error);
        if (!count)
            return error;
        const TextArg with = TextOf(e, *call.children[3]);
        if (!with.text)
            return with.error;
        if (*start < 1 || *count < 0)
            return ValueError();
        std::u16string out = *text.text;
        const auto from = static_cast<std::size_t>(std::min(*start - 1, double(out.size())));
        out.replace(from, static_cast<std::size_t>(std::min(*count, double(out.size()))),
                    *with.text);
        return Value::Str(std::move(out));
    }
    const TextArg old = TextOf(e, *call.children[1]);
    if (!old.text)
        return old.error;
    const TextArg with = TextOf(e, *call.children[2]);
    if (!with.text)
        return with.error;
    double instance = 0;  // every one
    if (call.children.size() > 3) {
        const auto n = WholeOf(e, *call.children[3], error);
        if (!n)
            return error;
        if (*n < 1)
            return ValueError();
        instance = *n;
    }
    if (old.text->empty())
        return Value::Str(*text.text);
    std::u16string out;
    std::size_t at = 0;
    double seen = 0;
    for (;;) {
        const std::size_t next = text.text->find(*old.text, at);
        if (next == std::u16string::npos)
            break;
        ++seen;
        out.append(*text.text, at, next - at);
        out += instance == 0 || seen == instance ? *with.text : *old.text;
        at = next + old.text->size();
    }
    out.append(*text.text, at, std::u16string::npos);
    return Value::Str(std::move(out));
}

}  // namespace spreadsheet::calc::functions
