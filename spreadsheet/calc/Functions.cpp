// The one table of the functions by name; each family lives in its own file (FunctionSupport.h).

#include <cmath>
#include <random>
#include <string>
#include <unordered_map>

#include "spreadsheet/calc/FunctionSupport.h"

namespace spreadsheet::calc {
namespace {

using namespace functions;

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
        t["SUMPRODUCT"] = SumProduct;
        for (const char* name : {"COUNTIFS", "SUMIFS", "AVERAGEIFS", "MAXIFS", "MINIFS"})
            t[name] = MultiConditional;
        t["OFFSET"] = Offset;
        t["INDIRECT"] = Indirect;
        t["CHOOSE"] = Choose;
        for (const char* name : {"ROW", "COLUMN", "ROWS", "COLUMNS"})
            t[name] = Position;
        t["TEXT"] = Text;
        t["VALUE"] = NumberValue;
        t["FIND"] = Find;
        t["SEARCH"] = Find;
        for (const char* name : {"SUBSTITUTE", "REPLACE", "REPT", "EXACT"})
            t[name] = Substitute;
        t["WEEKDAY"] = Weekday;
        t["EDATE"] = MonthShift;
        t["EOMONTH"] = MonthShift;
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

bool IsKnownFunction(std::string_view upperName) {
    return Table().count(std::string(upperName)) != 0;
}

bool IsVolatileFunction(std::string_view upperName) {
    return upperName == "TODAY" || upperName == "NOW" || upperName == "RAND" ||
           upperName == "RANDBETWEEN" || upperName == "OFFSET" || upperName == "INDIRECT";
}

}  // namespace spreadsheet::calc
