#pragma once

// What the functions share: argument checks and conversions, and each family's functions as
// the table in Functions.cpp names them.

#include <cstddef>
#include <optional>
#include <string>

#include <QString>

#include "spreadsheet/calc/Evaluator.h"
#include "util/Tr.h"

namespace spreadsheet::calc::functions {

using Kind = Value::Kind;

inline Value ValueError() {
    return Value::Err(CellError::Value);
}

// The argument count a function takes, checked before it runs.
inline void Expect(const FormulaNode& call, std::size_t least, std::size_t most) {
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
inline NumberArg NumberOf(Evaluator& e, const FormulaNode& node) {
    const Value v = e.EvaluateScalar(node);
    if (v.isError())
        return {std::nullopt, v};
    const auto n = Evaluator::ToNumber(v);
    return {n, n ? Value() : ValueError()};
}

inline QString AsQ(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::u16string FromQ(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

// MathFunctions.cpp
Value Round(Evaluator& e, const FormulaNode& call, int mode);
Value Aggregate(Evaluator& e, const FormulaNode& call);
Value CountA(Evaluator& e, const FormulaNode& call, bool blanks);
Value Arithmetic(Evaluator& e, const FormulaNode& call);
Value SumProduct(Evaluator& e, const FormulaNode& call);
// ConditionFunctions.cpp
Value Conditional(Evaluator& e, const FormulaNode& call);
Value MultiConditional(Evaluator& e, const FormulaNode& call);
// LookupFunctions.cpp
Value TableLookup(Evaluator& e, const FormulaNode& call, bool vertical);
Value Match(Evaluator& e, const FormulaNode& call);
Value Index(Evaluator& e, const FormulaNode& call);
Value Offset(Evaluator& e, const FormulaNode& call);
Value Indirect(Evaluator& e, const FormulaNode& call);
Value Choose(Evaluator& e, const FormulaNode& call);
Value Position(Evaluator& e, const FormulaNode& call);
// TextFunctions.cpp
Value TextFunction(Evaluator& e, const FormulaNode& call);
Value Text(Evaluator& e, const FormulaNode& call);
Value NumberValue(Evaluator& e, const FormulaNode& call);
Value Find(Evaluator& e, const FormulaNode& call);
Value Substitute(Evaluator& e, const FormulaNode& call);
// DateFunctions.cpp
Value DateFunction(Evaluator& e, const FormulaNode& call);
Value Weekday(Evaluator& e, const FormulaNode& call);
Value MonthShift(Evaluator& e, const FormulaNode& call);
// LogicFunctions.cpp
Value Logical(Evaluator& e, const FormulaNode& call);
Value Information(Evaluator& e, const FormulaNode& call);

}  // namespace spreadsheet::calc::functions
