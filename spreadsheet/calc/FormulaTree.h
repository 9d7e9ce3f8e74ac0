#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <ixion/formula_tokens.hpp>
#include <ixion/model_context.hpp>

#include "spreadsheet/calc/FormulaValue.h"

namespace spreadsheet::calc {

// One formula parsed into the tree the evaluator walks: built once from the library's tokens
// and kept while the workbook is open.
struct FormulaNode {
    enum class Kind : std::uint8_t {
        Constant,   // value
        Reference,  // area (a single cell or a block)
        Name,       // a defined name: name
        Function,   // name, children = arguments (an absent argument is an Empty constant)
        Negate,     // children[0]
        Binary,     // op, children[0], children[1]
    };
    Kind kind = Kind::Constant;
    ixion::fopcode_t op = ixion::fop_unknown;
    Value value;
    Area area;
    std::string name;  // upper case for functions
    std::vector<std::unique_ptr<FormulaNode>> children;
};

// The formula text in a form the library reads, the one rewrite before every parse: error
// constants as names of their own (`WithErrorConstantsAsNames`), each doubled quote inside a
// text ("a""b") stood in for (the tree gives the texts back with their quotes), and each
// percent sign after an operand as a division of it by 100 ("A1*5%" is "A1*(5/100)").
std::string LibraryFormulaText(std::string_view formula);

// The tree of a formula at `origin` (0-based sheet, row, column as the library counts them).
// Throws CannotCalculate for what the tokens hold that this engine does not calculate, and for
// tokens that do not form a formula. Rows and columns are capped at the sheet's limits, so a
// whole column is the column's rows up to `maxRows`.
std::unique_ptr<FormulaNode> BuildFormulaTree(const ixion::model_context& context,
                                              const ixion::formula_tokens_t& tokens,
                                              const ixion::abs_address_t& origin,
                                              std::int32_t maxRows, std::int32_t maxColumns);

}  // namespace spreadsheet::calc
