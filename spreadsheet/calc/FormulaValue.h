#pragma once

#include <cstdint>
#include <string>

#include "spreadsheet/model/Cell.h"

namespace spreadsheet::calc {

// A block of cells a formula names: 1-based, both corners inclusive, on one worksheet.
struct Area {
    std::int32_t sheet = 0;
    std::int32_t firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;
    bool single() const { return firstRow == lastRow && firstColumn == lastColumn; }
};

// What a part of a formula gives: one of the values a cell holds, or a block of cells for a
// function that takes one.
struct Value {
    enum class Kind : std::uint8_t { Empty, Number, Boolean, Text, Error, Area };
    Kind kind = Kind::Empty;
    double number = 0;  // Number; Boolean as 0 or 1
    CellError error = CellError::Value;
    std::u16string text;
    calc::Area area;

    static Value Num(double v) {
        Value out;
        out.kind = Kind::Number;
        out.number = v;
        return out;
    }
    static Value Bool(bool v) {
        Value out;
        out.kind = Kind::Boolean;
        out.number = v ? 1 : 0;
        return out;
    }
    static Value Str(std::u16string v) {
        Value out;
        out.kind = Kind::Text;
        out.text = std::move(v);
        return out;
    }
    static Value Err(CellError e) {
        Value out;
        out.kind = Kind::Error;
        out.error = e;
        return out;
    }
    static Value Block(const calc::Area& a) {
        Value out;
        out.kind = Kind::Area;
        out.area = a;
        return out;
    }
    bool isError() const { return kind == Kind::Error; }
};

// A formula this engine cannot calculate, and why ("the function TEXT is not available").
struct CannotCalculate {
    explicit CannotCalculate(std::string why, std::string first = {})
        : reason(std::move(why)), root(std::move(first)) {}
    std::string reason;
    std::string root;  // for a formula that reads another that failed: that one's own reason
};

}  // namespace spreadsheet::calc
