#pragma once

#include <string>

namespace merge {

// The ordered list of source workbooks: the job reads it from the top down and empties it
// in its clean-up.
class ISourceList {
  public:
    virtual ~ISourceList() = default;
    virtual int Count() const = 0;
    virtual std::string Item(int index) const = 0;
    virtual void Clear() = 0;
};

}  // namespace merge
