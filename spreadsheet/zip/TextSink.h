#pragma once

#include <string_view>

namespace spreadsheet::zip {

// Where a part's new text goes, a piece at a time.
class TextSink {
  public:
    virtual ~TextSink() = default;
    virtual void Append(std::string_view piece) = 0;
};

}  // namespace spreadsheet::zip
