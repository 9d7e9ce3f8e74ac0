#pragma once

#include <stdexcept>

namespace spreadsheet {

// A workbook cannot be opened, read or saved; the text says why (which file, what is wrong).
// Every layer of the embedded application throws it, from the container up.
class SpreadsheetError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace spreadsheet
