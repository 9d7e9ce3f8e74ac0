#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "spreadsheet/model/Cell.h"

namespace spreadsheet::calc {

// The formula parser has no error constants: it reads "#N/A" as the name "#N" divided by the
// name "A". Before parsing, each error constant outside a text and a quoted sheet name becomes
// a name of its own that the parser takes whole ("#DIV/0!" -> "_xlerr_1"), and the tree turns
// that name back into the error. A "#REF!" that follows a sheet name ("Data!#REF!") stays: the
// reference cannot be read, and the formula keeps its stored result.
std::string WithErrorConstantsAsNames(std::string_view formula);
std::optional<CellError> ErrorConstantOfName(std::string_view name);

}  // namespace spreadsheet::calc
