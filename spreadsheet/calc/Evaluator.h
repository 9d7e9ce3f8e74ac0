#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "spreadsheet/calc/FormulaTree.h"
#include "spreadsheet/calc/FormulaValue.h"

namespace spreadsheet::calc {

// Where the evaluator reads cells and names. Reading a formula cell that waits for its own
// calculation calculates it first.
class CellSource {
  public:
    virtual ~CellSource() = default;
    // The value of one cell (Empty when the sheet has none there).
    virtual Value CellAt(std::int32_t sheet, std::int32_t row, std::int32_t column) = 0;
    // Every cell of the area that holds something, in row order: f(row, column, value).
    virtual void ForEachCellIn(
        const Area& area,
        const std::function<void(std::int32_t, std::int32_t, const Value&)>& f) = 0;
    // The tree of a defined name as seen from `sheet` (a local name first); null when unknown.
    virtual const FormulaNode* NameTree(std::string_view name, std::int32_t sheet) = 0;
    // The area a reference's text names at the formula's cell (INDIRECT): "B2", "Data!A1:C9",
    // "A:A", a defined name that is a reference; R1C1 notation when `a1` is false. Nothing
    // when the text names no area.
    virtual std::optional<Area> AreaOfText(std::string_view text, bool a1, std::int32_t sheet,
                                           std::int32_t row, std::int32_t column) = 0;
    virtual std::int32_t maxRows() const = 0;
    virtual std::int32_t maxColumns() const = 0;
    virtual bool date1904() const = 0;
    // The platform's date and time now (days since 1899-12-30).
    virtual double Now() const = 0;
};

// Evaluates a formula's tree at a cell, as the application does: values convert between
// number, text and boolean where an operator or a function wants them, errors pass through.
class Evaluator {
  public:
    Evaluator(CellSource& cells, std::int32_t sheet, std::int32_t row, std::int32_t column)
        : cells_(cells), sheet_(sheet), row_(row), column_(column) {}

    // The formula's result: one value, never an area (a block gives the cell in the formula's
    // row or column, or #VALUE!).
    Value Result(const FormulaNode& node);

    // What the functions use.
    Value Evaluate(const FormulaNode& node);
    Value Scalar(const Value& value);
    Value EvaluateScalar(const FormulaNode& node) { return Scalar(Evaluate(node)); }
    // A number from a value (texts that read as numbers, booleans, empty as 0); nothing for
    // an error or a text that is no number (the caller gives #VALUE!).
    static std::optional<double> ToNumber(const Value& value);
    static std::u16string ToText(const Value& value);
    static std::optional<bool> ToBoolean(const Value& value);
    // How the application orders two values: numbers before texts before booleans, texts
    // without regard to letter case. Negative, zero or positive.
    static int Compare(const Value& a, const Value& b);
    // Every value an argument gives: each cell of an area that holds something, or the value.
    void ForEachValue(const Value& value, const std::function<void(const Value&, bool)>& f);
    // An operator over two values (errors pass through, numbers and texts convert).
    static Value Binary(ixion::fopcode_t op, const Value& left, const Value& right);
    CellSource& cells() { return cells_; }
    std::int32_t row() const { return row_; }
    std::int32_t column() const { return column_; }
    std::int32_t sheet() const { return sheet_; }

  private:
    CellSource& cells_;
    std::int32_t sheet_, row_, column_;
    int depth_ = 0;
};

// The functions: the value of a call, or CannotCalculate for a function this engine lacks.
Value CallFunction(Evaluator& evaluator, const FormulaNode& call);
// True for a name the function table holds (an upper-case name).
bool IsKnownFunction(std::string_view upperName);
// The functions whose result changes at every calculation even when no input does.
bool IsVolatileFunction(std::string_view upperName);
// The serial of the day in the workbook's date system (back: spreadsheet::DateOfSerial).
std::optional<double> SerialOfDate(int year, int month, int day, bool date1904);
// A number as a cell shows it in the General format when it becomes text ("0.1", "1E+20").
std::u16string NumberToText(double value);
// Matches a text against a pattern with * and ? (and ~ before either to take it literally),
// without regard to letter case.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view text);

}  // namespace spreadsheet::calc
