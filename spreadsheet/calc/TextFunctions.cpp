#include <algorithm>
#include <cmath>

#include "spreadsheet/calc/FunctionSupport.h"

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
