#include "spreadsheet/calc/FormulaTree.h"

#include <algorithm>
#include <cctype>

#include <ixion/address.hpp>
#include <ixion/formula_function_opcode.hpp>

#include "spreadsheet/calc/ErrorConstants.h"
#include "spreadsheet/calc/Evaluator.h"
#include "util/Tr.h"
#include "util/Utf.h"

namespace spreadsheet::calc {
namespace {

using ixion::fopcode_t;

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Stands for a quote inside a text while the library parses the formula (a character of the
// private use area, which no formula spells).
constexpr std::string_view kQuoteMark = "\xEE\x80\x80";

std::u16string WithQuotes(std::u16string text) {
    for (char16_t& c : text)
        if (c == u'\uE000')
            c = u'"';
    return text;
}

// Where the operand before a percent sign starts in the formula text so far: a number, a
// reference, a name, a quoted text or sheet, or a parenthesised group with its function's name.
std::size_t PercentOperandStart(const std::string& text) {
    std::size_t at = text.size();
    const auto word = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' ||
               c == ':' || c == '!' || static_cast<unsigned char>(c) >= 0x80;
    };
    if (at > 0 && text[at - 1] == ')') {
        int depth = 0;
        while (at > 0) {
            const char c = text[--at];
            if (c == '"') {
                while (at > 0 && text[--at] != '"') {
                }
            } else if (c == ')') {
                ++depth;
            } else if (c == '(' && --depth == 0) {
                break;
            }
        }
        if (depth != 0)
            return text.size();
    } else if (at > 0 && text[at - 1] == '"') {
        --at;
        while (at > 0 && text[--at] != '"') {
        }
        return at;
    }
    while (at > 0) {
        if (text[at - 1] == '\'') {  // a quoted sheet name before its "!"
            --at;
            while (at > 0 && text[--at] != '\'') {
            }
        } else if (word(text[at - 1])) {
            --at;
        } else {
            break;
        }
    }
    return at;
}

[[noreturn]] void Unreadable() {
    throw CannotCalculate{util::Tr("calculation", "the formula cannot be read")};
}

class TreeBuilder {
  public:
    TreeBuilder(const ixion::model_context& context, const ixion::formula_tokens_t& tokens,
                const ixion::abs_address_t& origin, std::int32_t maxRows, std::int32_t maxColumns)
        : context_(context),
          tokens_(tokens),
          origin_(origin),
          maxRows_(maxRows),
          maxColumns_(maxColumns) {}

    std::unique_ptr<FormulaNode> Build() {
        auto node = Comparison();
        if (at_ != tokens_.size())
            Unreadable();
        return node;
    }

  private:
    fopcode_t Peek() const {
        return at_ < tokens_.size() ? tokens_[at_]->get_opcode() : ixion::fop_unknown;
    }
    const ixion::formula_token& Take() {
        if (at_ >= tokens_.size())
            Unreadable();
        return *tokens_[at_++];
    }

    static std::unique_ptr<FormulaNode> Binary(fopcode_t op, std::unique_ptr<FormulaNode> left,
                                               std::unique_ptr<FormulaNode> right) {
        auto node = std::make_unique<FormulaNode>();
        node->kind = FormulaNode::Kind::Binary;
        node->op = op;
        node->children.push_back(std::move(left));
        node->children.push_back(std::move(right));
        return node;
    }

    // Lowest binding first: comparisons, &, + -, * /, ^, a sign, then an operand. A sign binds
    // tighter than ^, as in the application (-2^2 is 4).
    std::unique_ptr<FormulaNode> Comparison() {
        auto left = Concatenation();
        for (;;) {
            const fopcode_t op = Peek();
            if (op != ixion::fop_equal && op != ixion::fop_not_equal && op != ixion::fop_less &&
                op != ixion::fop_greater && op != ixion::fop_less_equal &&
                op != ixion::fop_greater_equal)
                return left;
            Take();
            left = Binary(op, std::move(left), Concatenation());
        }
    }
    std::unique_ptr<FormulaNode> Concatenation() {
        auto left = Additive();
        while (Peek() == ixion::fop_concat) {
            Take();
            left = Binary(ixion::fop_concat, std::move(left), Additive());
        }
        return left;
    }
    std::unique_ptr<FormulaNode> Additive() {
        auto left = Multiplicative();
        while (Peek() == ixion::fop_plus || Peek() == ixion::fop_minus) {
            const fopcode_t op = Take().get_opcode();
            left = Binary(op, std::move(left), Multiplicative());
        }
        return left;
    }
    std::unique_ptr<FormulaNode> Multiplicative() {
        auto left = Power();
        while (Peek() == ixion::fop_multiply || Peek() == ixion::fop_divide) {
            const fopcode_t op = Take().get_opcode();
            left = Binary(op, std::move(left), Power());
        }
        return left;
    }
    std::unique_ptr<FormulaNode> Power() {
        auto left = Sign();
        while (Peek() == ixion::fop_exponent) {
            Take();
            left = Binary(ixion::fop_exponent, std::move(left), Sign());
        }
        return left;
    }
    std::unique_ptr<FormulaNode> Sign() {
        if (Peek() == ixion::fop_minus) {
            Take();
            auto node = std::make_unique<FormulaNode>();
            node->kind = FormulaNode::Kind::Negate;
            node->children.push_back(Sign());
            return node;
        }
        if (Peek() == ixion::fop_plus) {
            Take();
            return Sign();
        }
        return Operand();
    }

    std::int32_t Row(ixion::row_t row, ixion::row_t whole) const {
        if (row == ixion::row_unset)
            row = whole;
        return std::clamp<std::int32_t>(row + 1, 1, maxRows_);
    }
    std::int32_t Column(ixion::col_t column, ixion::col_t whole) const {
        if (column == ixion::column_unset)
            column = whole;
        return std::clamp<std::int32_t>(column + 1, 1, maxColumns_);
    }

    std::unique_ptr<FormulaNode> Reference(const ixion::abs_range_t& range) {
        auto node = std::make_unique<FormulaNode>();
        node->kind = FormulaNode::Kind::Reference;
        const bool offSheet =
            range.first.sheet < 0 ||
            static_cast<std::size_t>(range.first.sheet) >= context_.get_sheet_count() ||
            range.first.sheet != range.last.sheet ||
            (range.first.row != ixion::row_unset &&
             (range.first.row < 0 || range.first.row >= maxRows_)) ||
            (range.first.column != ixion::column_unset &&
             (range.first.column < 0 || range.first.column >= maxColumns_));
        if (offSheet) {
            node->kind = FormulaNode::Kind::Constant;
            node->value = Value::Err(CellError::Ref);
            return node;
        }
        node->area.sheet = range.first.sheet;
        node->area.firstRow = Row(range.first.row, 0);
        node->area.lastRow = Row(range.last.row, maxRows_ - 1);
        node->area.firstColumn = Column(range.first.column, 0);
        node->area.lastColumn = Column(range.last.column, maxColumns_ - 1);
        if (node->area.firstRow > node->area.lastRow)
            std::swap(node->area.firstRow, node->area.lastRow);
        if (node->area.firstColumn > node->area.lastColumn)
            std::swap(node->area.firstColumn, node->area.lastColumn);
        return node;
    }

    std::unique_ptr<FormulaNode> Operand() {
        const ixion::formula_token& token = Take();
        auto node = std::make_unique<FormulaNode>();
        switch (token.get_opcode()) {
            case ixion::fop_value:
                node->value = Value::Num(token.get_value());
                return node;
            case ixion::fop_string: {
                const std::string* text = context_.get_string(token.get_uint32());
                node->value =
                    Value::Str(text ? WithQuotes(util::Utf8ToUtf16(*text)) : std::u16string());
                return node;
            }
            case ixion::fop_single_ref: {
                const ixion::abs_address_t cell = token.get_single_ref().to_abs(origin_);
                ixion::abs_range_t range;
                range.first = cell;
                range.last = cell;
                return Reference(range);
            }
            case ixion::fop_range_ref:
                return Reference(token.get_range_ref().to_abs(origin_));
            case ixion::fop_named_expression:
                if (const auto error = ErrorConstantOfName(token.get_name())) {
                    node->value = Value::Err(*error);
                    return node;
                }
                // A name followed by a parenthesis is a function the library does not know.
                // Functions newer than the library (EDATE, EOMONTH) that the engine has.
                if (Peek() == ixion::fop_open && IsKnownFunction(UpperAscii(token.get_name())))
                    return Arguments(UpperAscii(token.get_name()));
                if (Peek() == ixion::fop_open)
                    throw CannotCalculate{
                        util::Tr("calculation", "the function %1 is not available")
                            .Arg(UpperAscii(token.get_name()))};
                node->kind = FormulaNode::Kind::Name;
                node->name = token.get_name();
                return node;
            case ixion::fop_function:
                return Function(token);
            case ixion::fop_open: {
                auto inner = Comparison();
                if (Take().get_opcode() != ixion::fop_close)
                    Unreadable();
                return inner;
            }
            case ixion::fop_table_ref:
                throw CannotCalculate{
                    util::Tr("calculation", "table references are not calculated")};
            default:
                Unreadable();
        }
    }

    std::unique_ptr<FormulaNode> Function(const ixion::formula_token& token) {
        const auto id = static_cast<ixion::formula_function_t>(token.get_uint32());
        auto node = std::make_unique<FormulaNode>();
        node->kind = FormulaNode::Kind::Function;
        node->name = UpperAscii(ixion::get_formula_function_name(id));
        if (id == ixion::formula_function_t::func_unknown)
            Unreadable();
        if (Peek() != ixion::fop_open) {
            // TRUE and FALSE; any other function name without arguments is a defined name
            // that happens to be spelled like one ("Rate").
            if (node->name == "TRUE" || node->name == "FALSE") {
                node->kind = FormulaNode::Kind::Constant;
                node->value = Value::Bool(node->name == "TRUE");
            } else {
                node->kind = FormulaNode::Kind::Name;
            }
            return node;
        }
        return Arguments(node->name);
    }

    // A function's parenthesised arguments, from the opening parenthesis on.
    std::unique_ptr<FormulaNode> Arguments(std::string name) {
        auto node = std::make_unique<FormulaNode>();
        node->kind = FormulaNode::Kind::Function;
        node->name = std::move(name);
        Take();
        if (Peek() == ixion::fop_close) {
            Take();
            return node;
        }
        for (;;) {
            if (Peek() == ixion::fop_sep || Peek() == ixion::fop_close)
                node->children.push_back(std::make_unique<FormulaNode>());  // left out
            else
                node->children.push_back(Comparison());
            const fopcode_t next = Take().get_opcode();
            if (next == ixion::fop_close)
                return node;
            if (next != ixion::fop_sep)
                Unreadable();
        }
    }

    const ixion::model_context& context_;
    const ixion::formula_tokens_t& tokens_;
    ixion::abs_address_t origin_;
    std::int32_t maxRows_, maxColumns_;
    std::size_t at_ = 0;
};

}  // namespace

std::string LibraryFormulaText(std::string_view text) {
    std::string withErrors = WithErrorConstantsAsNames(text);
    const std::string_view formula = withErrors;
    if (formula.find("\"\"") == std::string_view::npos &&
        formula.find('%') == std::string_view::npos)
        return withErrors;
    std::string out;
    char quote = 0;  // '"' inside a text, '\'' inside a quoted sheet name
    for (std::size_t i = 0; i < formula.size(); ++i) {
        const char c = formula[i];
        if (quote == '"' && c == '"' && i + 1 < formula.size() && formula[i + 1] == '"') {
            out += kQuoteMark;
            ++i;
            continue;
        }
        if (quote == 0 && c == '%') {
            const std::size_t start = PercentOperandStart(out);
            if (start < out.size()) {
                out.insert(start, 1, '(');
                out += "/100)";
                continue;
            }
        }
        if (quote == 0 && (c == '"' || c == '\''))
            quote = c;
        else if (c == quote)
            quote = 0;
        out += c;
    }
    return out;
}

std::unique_ptr<FormulaNode> BuildFormulaTree(const ixion::model_context& context,
                                              const ixion::formula_tokens_t& tokens,
                                              const ixion::abs_address_t& origin,
                                              std::int32_t maxRows, std::int32_t maxColumns) {
    if (!tokens.empty() && tokens.front()->get_opcode() == ixion::fop_error)
        Unreadable();
    return TreeBuilder(context, tokens, origin, maxRows, maxColumns).Build();
}

}  // namespace spreadsheet::calc
