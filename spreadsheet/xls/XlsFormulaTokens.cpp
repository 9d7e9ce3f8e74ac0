// BIFF8 parsed formulas (tokens in reverse Polish order) into formula text.

#include <cstdio>
#include <optional>

#include "spreadsheet/xls/BiffText.h"
#include "spreadsheet/xls/XlsFormulas.h"
#include "util/Coding.h"
#include "util/Tr.h"
#include "util/Utf.h"

namespace spreadsheet::xls {
namespace {

// FUNCVAR's number of a function called by name (its first argument a name token).
constexpr std::uint16_t kCallByName = 0xFF;
// Push treats a stack that would grow past this many pieces as damaged tokens, so the memory one
// formula can take has a fixed limit.
constexpr std::size_t kMaxStackDepth = 1024;

// The functions by their number in the file, with their fixed number of arguments (-1: the
// token gives the number).
struct FunctionEntry {
    // The number that FUNC and FUNCVAR tokens carry for this function; FunctionAt matches on it.
    std::uint16_t index;
    const char* name;
    // Used only for FUNC tokens, which carry no count. An entry of -1 reached through FUNC counts
    // as damaged tokens.
    int arguments;
};
// Numbers missing from the table, such as 11 to 14, make Function refuse the formula as not
// calculated. They are not treated as damaged.
constexpr FunctionEntry kFunctions[] = {
    {0, "COUNT", -1},        {1, "IF", -1},
    {2, "ISNA", 1},          {3, "ISERROR", 1},
    {4, "SUM", -1},          {5, "AVERAGE", -1},
    {6, "MIN", -1},          {7, "MAX", -1},
    {8, "ROW", -1},          {9, "COLUMN", -1},
    {10, "NA", 0},           {15, "SIN", 1},
    {16, "COS", 1},          {19, "PI", 0},
    {20, "SQRT", 1},         {21, "EXP", 1},
    {22, "LN", 1},           {23, "LOG10", 1},
    {24, "ABS", 1},          {25, "INT", 1},
    {26, "SIGN", 1},         {27, "ROUND", 2},
    {28, "LOOKUP", -1},      {29, "INDEX", -1},
    {30, "REPT", 2},         {31, "MID", 3},
    {32, "LEN", 1},          {33, "VALUE", 1},
    {34, "TRUE", 0},         {35, "FALSE", 0},
    {36, "AND", -1},         {37, "OR", -1},
    {38, "NOT", 1},          {39, "MOD", 2},
    {48, "TEXT", 2},         {63, "RAND", 0},
    {64, "MATCH", -1},       {65, "DATE", 3},
    {66, "TIME", 3},         {67, "DAY", 1},
    {68, "MONTH", 1},        {69, "YEAR", 1},
    {70, "WEEKDAY", -1},     {74, "NOW", 0},
    {76, "ROWS", 1},         {77, "COLUMNS", 1},
    {78, "OFFSET", -1},      {82, "SEARCH", -1},
    {101, "HLOOKUP", -1},    {102, "VLOOKUP", -1},
    {111, "CHAR", 1},        {112, "LOWER", 1},
    {113, "UPPER", 1},       {114, "PROPER", 1},
    {115, "LEFT", -1},       {116, "RIGHT", -1},
    {117, "EXACT", 2},       {118, "TRIM", 1},
    {119, "REPLACE", 4},     {120, "SUBSTITUTE", -1},
    {124, "FIND", -1},       {126, "ISERR", 1},
    {127, "ISTEXT", 1},      {128, "ISNUMBER", 1},
    {129, "ISBLANK", 1},     {148, "INDIRECT", -1},
    {169, "COUNTA", -1},     {183, "PRODUCT", -1},
    {197, "TRUNC", -1},      {212, "ROUNDUP", 2},
    {213, "ROUNDDOWN", 2},   {221, "TODAY", 0},
    {228, "SUMPRODUCT", -1}, {336, "CONCATENATE", -1},
    {337, "POWER", 2},       {344, "SUBTOTAL", -1},
    {345, "SUMIF", -1},      {346, "COUNTIF", 2},
    {347, "COUNTBLANK", 1},
};

// A linear search, since the table is small. It returns nullptr for any number that is not listed.
const FunctionEntry* FunctionAt(std::uint16_t index) {
    for (const FunctionEntry& f : kFunctions)
        if (f.index == index)
            return &f;
    return nullptr;
}

// All refusals go through one exception type. Callers catch SpreadsheetError and leave the cell's
// stored result in place.
[[noreturn]] void NotTranslated(const std::string& what) {
    throw SpreadsheetError(what);
}

// Bijective base 26. For 0, c=1 gives "A". For 26, c=27 gives 'A', then c=1 adds 'A' in front,
// giving "AA". For 701, c=702 gives 'Z', then c=26 gives 'Z', giving "ZZ".
std::string ColumnName(std::int32_t column) {  // 0-based
    std::string out;
    for (std::int32_t c = column + 1; c > 0; c = (c - 1) / 26)
        out.insert(out.begin(), static_cast<char>('A' + (c - 1) % 26));
    return out;
}

// A sheet name as a formula spells it: quoted unless letters, digits and _ alone.
std::string SheetPrefix(const std::string& name) {
    // A leading digit or an empty name forces quotes. Bytes from 0x80 up (UTF-8 sequences) count
    // as plain. So "Sheet 1" becomes "'Sheet 1'!" and "O'Neil" becomes "'O''Neil'!".
    bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (unsigned char ch : name)
        if (!(std::isalnum(ch) || ch == '_' || ch >= 0x80))
            plain = false;
    if (plain)
        return name + "!";
    std::string quoted = "'";
    for (char ch : name)
        quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
    return quoted + "'!";
}

// One operand or result of the tokens as text, with how tightly it binds (so that operands
// get the parentheses the stack order implies).
struct Piece {
    // The text as it will appear in the formula. It never includes the leading "=".
    std::string text;
    // Compared against the kComparison to kPercent levels below. A higher value binds tighter, and
    // 9 marks a piece that is never split by a surrounding operator of a lower level.
    int binding = 9;
    bool functionName = false;  // an add-in function's name, for the call that follows
};
// Wrapped adds parentheses when a piece's level is below the level its new context demands.
constexpr int kComparison = 1, kConcat = 2, kAdditive = 3, kMultiplicative = 4, kPower = 5,
              kSign = 6, kPercent = 7;

// Reads the tokens once, from left to right. Operand tokens push a Piece. Operators and function
// calls pop their operands and push one combined Piece, so after the last token the single
// remaining piece is the formula.
class TokenReader {
  public:
    TokenReader(std::string_view tokens, const FormulaTokenContext& context, std::int32_t row,
                std::int32_t column, bool shared)
        : tokens_(tokens), context_(context), row_(row), column_(column), shared_(shared) {}

    // Leftover pieces or an empty token run count as damaged. The result also goes through
    // Operand, so a bare add-in name cannot be the whole formula.
    std::string Translate() {
        while (at_ < tokens_.size())
            Step();
        if (stack_.size() != 1)
            Unreadable();
        return Operand(stack_.back()).text;
    }

  private:
    // Static and noreturn, so it can be called from const helpers. Callers need no return after
    // it.
    [[noreturn]] static void Unreadable() {
        NotTranslated(util::Tr("xls", "the formula's tokens are damaged"));
    }
    // Every advance of at_ comes after a Need. So at_ never passes the end, and the subtraction
    // cannot wrap.
    void Need(std::size_t bytes) const {
        if (tokens_.size() - at_ < bytes)
            Unreadable();
    }
    std::uint8_t U8() {
        Need(1);
        return static_cast<std::uint8_t>(tokens_[at_++]);
    }
    std::uint16_t U16() {
        Need(2);
        const std::uint16_t v = util::GetU16(tokens_, at_);
        at_ += 2;
        return v;
    }
    // Goes through Operand, so an add-in function name taken by an ordinary operator is refused.
    // Only Function's call-by-name path reads that piece directly.
    Piece Pop() {
        if (stack_.empty())
            Unreadable();
        Piece p = std::move(stack_.back());
        stack_.pop_back();
        return Operand(std::move(p));
    }
    // A piece used as a value: an add-in function's name is one only before its call.
    static Piece Operand(Piece p) {
        if (p.functionName)
            NotTranslated(util::Tr("xls", "it uses an add-in function or an external name"));
        return p;
    }
    // Without a binding, the piece counts as an atom (9).
    void Push(std::string text, int binding = 9) {
        if (stack_.size() >= kMaxStackDepth)
            Unreadable();
        stack_.push_back({std::move(text), binding});
    }
    // For example, "A1+B1" (level 3) under "*" (level 4) becomes "(A1+B1)".
    static std::string Wrapped(const Piece& p, int binding) {
        return p.binding < binding ? "(" + p.text + ")" : p.text;
    }
    // The right operand was pushed last, so it is popped first. It demands one level more than the
    // left. So the tokens A B - C - give "A-B-C", while A B C - - keep "A-(B-C)".
    void Binary(const char* op, int binding) {
        const Piece right = Pop(), left = Pop();
        Push(Wrapped(left, binding) + op + Wrapped(right, binding + 1), binding);
    }

    // A cell's row and column fields: absolute in a formula of its own; in a shared formula a
    // relative part is an offset from the cell (the row 16 bits, the column 8, both signed).
    std::string CellName(std::uint16_t rowField, std::uint16_t columnField, bool offsets) const {
        // Bits 15 and 14 of the column field are the relative flags for the row and the column.
        // The low 14 bits are the column number.
        const bool rowRelative = (columnField & 0x8000) != 0;
        const bool columnRelative = (columnField & 0x4000) != 0;
        std::int32_t r = rowField;
        std::int32_t c = columnField & 0x3FFF;
        // For example, a cell at 0-based row 9, column 2 with rowField 0xFFFF and columnField
        // 0xC001 gets r=8 and c=3. That gives "D9". Without offsets the same fields give column B
        // and row 65536.
        if (offsets && rowRelative)
            r = (row_ + static_cast<std::int16_t>(rowField)) & 0xFFFF;
        if (offsets && columnRelative)
            c = (column_ + static_cast<std::int8_t>(columnField & 0xFF)) & 0xFF;
        // Each absolute part gets a "$" in front of it.
        return (columnRelative ? "" : "$") + ColumnName(c) + (rowRelative ? "" : "$") +
               std::to_string(r + 1);
    }
    // xti is a place in EXTERNSHEET. A place past its end counts as damaged tokens. References to
    // other workbooks and to ranges across sheets are refused.
    std::string SheetOf(std::uint16_t xti) const {
        if (xti >= context_.externSheets.size())
            Unreadable();
        const auto& ref = context_.externSheets[xti];
        if (!ref.internal)
            NotTranslated(util::Tr("xls", "it refers to another workbook"));
        if (ref.first != ref.last)
            NotTranslated(util::Tr("xls", "it refers to a range across several sheets"));
        // A sheet that has no worksheet name (a chart, or a number out of range) yields the text
        // "#REF!" in place of the prefix.
        if (ref.first < 0 || static_cast<std::size_t>(ref.first) >= context_.sheetNames.size() ||
            context_.sheetNames[static_cast<std::size_t>(ref.first)].empty())
            return "#REF!";
        return SheetPrefix(context_.sheetNames[static_cast<std::size_t>(ref.first)]);
    }

    // Consumes exactly one token and its operand bytes, and changes the stack to match.
    void Step() {
        const std::uint8_t token = U8();
        // Tokens from 0x20 on come in three classes (reference, value, array) of one meaning.
        const std::uint8_t base = token >= 0x20 ? ((token - 0x20) & 0x1F) + 0x20 : token;
        switch (base) {
            case 0x03:
                return Binary("+", kAdditive);
            case 0x04:
                return Binary("-", kAdditive);
            case 0x05:
                return Binary("*", kMultiplicative);
            case 0x06:
                return Binary("/", kMultiplicative);
            case 0x07:
                return Binary("^", kPower);
            case 0x08:
                return Binary("&", kConcat);
            case 0x09:
                return Binary("<", kComparison);
            case 0x0A:
                return Binary("<=", kComparison);
            case 0x0B:
                return Binary("=", kComparison);
            case 0x0C:
                return Binary(">=", kComparison);
            case 0x0D:
                return Binary(">", kComparison);
            case 0x0E:
                return Binary("<>", kComparison);
            case 0x0F:
                // Binding 9 with a right side that demands 10: a right operand of level 9 or lower
                // is parenthesised.
                return Binary(" ", 9);
            case 0x10:
                return Binary(",", 9);
            case 0x11:
                return Binary(":", 9);
            case 0x12: {
                const Piece p = Pop();
                // Wrapped at kSign, so "-(A1+B1)" keeps its parentheses while "-A1" needs none.
                return Push("+" + Wrapped(p, kSign), kSign);
            }
            case 0x13: {
                const Piece p = Pop();
                return Push("-" + Wrapped(p, kSign), kSign);
            }
            case 0x14: {  // percent: the library reads no %, so the division it stands for
                const Piece p = Pop();
                return Push(Wrapped(p, kPercent) + "/100", kMultiplicative);
            }
            case 0x15: {
                const Piece p = Pop();
                // The stored parentheses are written out as they stand. The result is an atom (9),
                // so no operator adds a second pair.
                return Push("(" + p.text + ")");
            }
            case 0x16:
                return Push("");  // an argument left out
            case 0x17: {
                // At most 255 characters. The flags byte's bit 0 chooses two bytes per character
                // over one.
                const std::uint8_t length = U8();
                const std::uint8_t flags = U8();
                const bool wide = (flags & 0x01) != 0;
                Need(std::size_t{length} * (wide ? 2 : 1));
                std::u16string text;
                for (std::uint8_t i = 0; i < length; ++i) {
                    text += wide ? static_cast<char16_t>(util::GetU16(tokens_, at_))
                                 : static_cast<char16_t>(static_cast<std::uint8_t>(tokens_[at_]));
                    at_ += wide ? 2 : 1;
                }
                std::string quoted = "\"";
                for (char ch : util::Utf16ToUtf8(text))
                    quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
                return Push(quoted + "\"");
            }
            case 0x19: {  // attributes: spaces, jumps of IF and CHOOSE, and SUM of one range
                const std::uint8_t kind = U8();
                const std::uint16_t data = U16();
                // Only kind bit 0x04 carries extra bytes here: data+1 two-byte offsets. For
                // example, data 2 skips 6 bytes. Every other kind uses only its three bytes.
                if (kind & 0x04)
                    Need(2 * (std::size_t{data} + 1)), at_ += 2 * (std::size_t{data} + 1);
                if (kind & 0x10) {
                    const Piece p = Pop();
                    // SUM over the single piece on top of the stack. The tokens carry no separate
                    // SUM call for it.
                    Push("SUM(" + p.text + ")");
                }
                return;
            }
            case 0x1C: {
                const std::uint8_t code = U8();
                // The error byte is converted to CellError and given the text CellErrorText
                // returns for it.
                return Push(std::string(CellErrorText(static_cast<CellError>(code))));
            }
            case 0x1D:
                return Push(U8() ? "TRUE" : "FALSE");
            case 0x1E:
                // An unsigned 16-bit integer, 0 to 65535.
                return Push(std::to_string(U16()));
            case 0x1F: {
                Need(8);
                const double v = util::GetF64(tokens_, at_);
                at_ += 8;
                char buffer[40];
                // %.17g writes enough digits to read back the same double. The 40-byte buffer
                // holds any such output.
                std::snprintf(buffer, sizeof buffer, "%.17g", v);
                return Push(buffer);
            }
            case 0x20:
                NotTranslated(util::Tr("xls", "array constants are not calculated"));
            case 0x21:
            case 0x22:
                // 0x21 gives the count from the table; 0x22 reads it from the token.
                return Function(base == 0x22);
            case 0x23: {
                // A 1-based place among the NAME records. The second 16-bit field is read and
                // ignored.
                const std::uint16_t index = U16();
                U16();
                if (index == 0 || index > context_.names.size() ||
                    context_.names[index - 1].empty())
                    NotTranslated(util::Tr("xls", "it uses a name the file does not define"));
                return Push(context_.names[index - 1]);
            }
            case 0x24:
            case 0x2C: {
                const std::uint16_t r = U16(), c = U16();
                // Only the 0x2C form (offsets from the cell), and only in a shared formula,
                // applies offsets. 0x24 is always absolute.
                return Push(CellName(r, c, base == 0x2C && shared_));
            }
            case 0x25:
            case 0x2D: {
                const std::uint16_t r1 = U16(), r2 = U16(), c1 = U16(), c2 = U16();
                const bool offsets = base == 0x2D && shared_;
                return Push(CellName(r1, c1, offsets) + ":" + CellName(r2, c2, offsets));
            }
            case 0x26:
            case 0x27:
            case 0x28:  // a reference's subexpression follows in the tokens themselves
                // Only the header is skipped. The tokens of the subexpression that follow are read
                // as usual and leave its value on the stack.
                Need(6);
                at_ += 6;
                return;
            case 0x29:
                Need(2);
                at_ += 2;
                return;
            case 0x2A:
                Need(4), at_ += 4;
                // These deleted-reference tokens keep their byte size but become the error text.
                return Push("#REF!");
            case 0x2B:
                Need(8), at_ += 8;
                return Push("#REF!");
            case 0x39: {
                const std::uint16_t xti = U16(), index = U16();
                U16();
                // xti, then a 1-based name number, then an unused field.
                return PushFunctionName(xti, index);
            }
            case 0x3A: {
                const std::uint16_t xti = U16(), r = U16(), c = U16();
                // No offsets: a reference to another sheet stays absolute even in a shared
                // formula.
                return Push(SheetOf(xti) + CellName(r, c, false));
            }
            case 0x3B: {
                const std::uint16_t xti = U16(), r1 = U16(), r2 = U16(), c1 = U16(), c2 = U16();
                const std::string sheet = SheetOf(xti);
                return Push(sheet + CellName(r1, c1, false) + ":" + CellName(r2, c2, false));
            }
            case 0x3C:
                Need(6), at_ += 6;
                return Push("#REF!");
            case 0x3D:
                Need(10), at_ += 10;
                return Push("#REF!");
            default:
                NotTranslated(util::Tr("xls",
                                       "the formula holds a token (%1) that is not "
                                       "calculated")
                                  .Arg(HexText(token)));
        }
    }

    // A name token of the add-in book: a function newer than BIFF8 that the following call
    // names ("_xlfn." as newer files spell it is dropped). Other external names are not read.
    void PushFunctionName(std::uint16_t xti, std::uint16_t index) {
        // The EXTERNSHEET entry's book field picks the SUPBOOK. Only the add-in book's names are
        // accepted as function names.
        if (xti >= context_.externSheets.size())
            Unreadable();
        const std::int32_t book = context_.externSheets[xti].book;
        if (book < 0 || static_cast<std::size_t>(book) >= context_.books.size() ||
            !context_.books[static_cast<std::size_t>(book)].addIn)
            NotTranslated(util::Tr("xls", "it uses an add-in function or an external name"));
        const auto& names = context_.books[static_cast<std::size_t>(book)].names;
        // An empty entry is an EXTERNNAME that could not be read, so it counts as damaged tokens.
        if (index == 0 || index > names.size() || names[index - 1].empty())
            Unreadable();
        std::string name = names[index - 1];
        // For example, "_xlfn.IFERROR" becomes "IFERROR".
        if (name.rfind("_xlfn.", 0) == 0)
            name.erase(0, 6);
        Push(name);
        // Marks the piece so that only the FUNCVAR call by name that follows can use it. Operand
        // refuses it everywhere else.
        stack_.back().functionName = true;
    }

    // variable is true for FUNCVAR, which carries the argument count. FUNC takes its count from
    // the table.
    void Function(bool variable) {
        std::size_t count = 0;
        // Only the low 7 bits count. For example, 0x83 gives 3.
        if (variable)
            count = U8() & 0x7F;
        const std::uint16_t index = U16() & 0x7FFF;
        // The bottom one of the count pieces must be the name pushed by PushFunctionName. The
        // other count-1 pieces are the arguments. For example, the stack IFERROR, A1, 0 with count
        // 3 gives "IFERROR(A1,0)".
        if (index == kCallByName && variable) {
            if (count == 0 || count > stack_.size() || !stack_[stack_.size() - count].functionName)
                NotTranslated(util::Tr("xls", "it uses an add-in function or an external name"));
            std::string text = stack_[stack_.size() - count].text + "(";
            for (std::size_t i = stack_.size() - count + 1; i < stack_.size(); ++i)
                text += (i == stack_.size() - count + 1 ? "" : ",") + Operand(stack_[i]).text;
            // Drops the name and the arguments in one step, then pushes the call.
            stack_.resize(stack_.size() - count);
            return Push(text + ")");
        }
        const FunctionEntry* f = FunctionAt(index);
        if (!f)
            NotTranslated(util::Tr("xls", "it uses function number %1, which is not calculated")
                              .Arg(std::to_string(index)));
        if (!variable) {
            if (f->arguments < 0)
                Unreadable();
            count = static_cast<std::size_t>(f->arguments);
        }
        // More arguments than pieces on the stack counts as damaged tokens.
        if (count > stack_.size())
            Unreadable();
        std::string text = std::string(f->name) + "(";
        // Arguments are taken from the stack in push order, so the first argument comes out first.
        for (std::size_t i = stack_.size() - count; i < stack_.size(); ++i) {
            if (i != stack_.size() - count)
                text += ",";
            text += Operand(stack_[i]).text;
        }
        stack_.resize(stack_.size() - count);
        // TRUE and FALSE called with no arguments are written without parentheses.
        if ((index == 34 || index == 35) && count == 0)
            return Push(f->name);  // TRUE, FALSE
        Push(text + ")");
    }

    // A view into the caller's bytes, which must outlive the reader.
    std::string_view tokens_;
    const FormulaTokenContext& context_;
    // The 0-based cell that offsets are added to when shared_ is set.
    std::int32_t row_, column_;
    bool shared_;
    // The read position. Only U8, U16 and the steps after a Need advance it.
    std::size_t at_ = 0;
    std::vector<Piece> stack_;
};

}  // namespace

// Each call builds a new reader, so nothing carries over from one formula to the next.
std::string FormulaTextOfTokens(std::string_view tokens, const FormulaTokenContext& context,
                                std::int32_t row, std::int32_t column, bool shared) {
    return TokenReader(tokens, context, row, column, shared).Translate();
}

}  // namespace spreadsheet::xls
