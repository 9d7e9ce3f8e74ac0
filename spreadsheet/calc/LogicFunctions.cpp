#include <optional>

#include "spreadsheet/calc/FunctionSupport.h"

namespace spreadsheet::calc::functions {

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

}  // namespace spreadsheet::calc::functions
