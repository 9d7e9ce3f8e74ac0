#pragma once

#include <stdexcept>

namespace automation {

// Every refused automation call fails with this: an unknown member, wrong arguments, a value
// that cannot be converted, or the server's own refusal (a file that cannot be opened, a cell
// outside the sheet ...).
class AutomationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace automation
