#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace spreadsheet {

enum class CellType : std::uint8_t { Empty, Number, Text, Boolean, Error };

// Error values as the file formats code them (BIFF's codes; .xlsx maps its texts to these).
enum class CellError : std::uint8_t {
    Null = 0x00,   // #NULL!
    Div0 = 0x07,   // #DIV/0!
    Value = 0x0F,  // #VALUE!
    Ref = 0x17,    // #REF!
    Name = 0x1D,   // #NAME?
    Num = 0x24,    // #NUM!
    NA = 0x2A,     // #N/A
};

// How a cell shows an error ("#DIV/0!"), and the error such a text names.
constexpr std::pair<CellError, std::string_view> kCellErrorTexts[] = {
    {CellError::Null, "#NULL!"}, {CellError::Div0, "#DIV/0!"}, {CellError::Value, "#VALUE!"},
    {CellError::Ref, "#REF!"},   {CellError::Name, "#NAME?"},  {CellError::Num, "#NUM!"},
    {CellError::NA, "#N/A"},
};
// An error the table does not know shows as #VALUE!.
constexpr std::string_view CellErrorText(CellError error) {
    for (const auto& [code, text] : kCellErrorTexts)
        if (code == error)
            return text;
    return "#VALUE!";
}
constexpr std::optional<CellError> CellErrorFromText(std::string_view text) {
    for (const auto& [code, name] : kCellErrorTexts)
        if (name == text)
            return code;
    return std::nullopt;
}

// The most characters (UTF-16 units) the application keeps in a cell's text; both file formats
// share the limit.
constexpr std::size_t kMaxCellTextLength = 32767;

// One cell of a sheet. A cell may exist with no value (a formatted blank).
struct Cell {
    double number = 0;          // Number
    std::uint32_t payload = 0;  // Text: index into the workbook's strings; Boolean: 0 or 1;
                                // Error: a CellError code
    std::uint32_t style = 0;    // the format's own style index (an XF index, a cellXfs index)
    CellType type = CellType::Empty;
    bool formula = false;       // the value is the cached result of a formula
    bool written = false;       // written during this session; the codec rewrites it on save
    bool recalculated = false;  // a formula whose result the session calculated anew; the codec
                                // saves the new result beside the formula
};

// 1-based row and column, as the spreadsheet application counts them.
struct CellRef {
    std::int32_t row = 0;
    std::int32_t column = 0;
    friend bool operator==(const CellRef&, const CellRef&) = default;
    friend auto operator<=>(const CellRef&, const CellRef&) = default;
};

}  // namespace spreadsheet
