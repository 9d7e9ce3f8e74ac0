#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

#include "util/PathText.h"

namespace util {

// A message in the user's language. The code holds the English text, whose %1, %2 ... stand
// for the arguments given with Arg; the text is looked up in the installed translations when
// the message is made, and the arguments go in afterwards in one pass, so a path that holds
// "%2" stays as it is. Paths and numbers are always arguments, never pieces of the text. An
// argument that is not UTF-8 (a file name in GBK bytes) is shown as ReadableText makes it.
//
//     throw SpreadsheetError(util::Tr("xls", "record %1 is longer than %2 bytes").Arg(id).Arg(n));
//
// lupdate knows Tr as an alias of QCoreApplication::translate: the context and the text must
// be string literals in the call itself.
class TrText {
  public:
    TrText(const char* context, const char* source);

    TrText& Arg(std::string_view utf8) {
        args_.push_back(ReadableText(utf8));
        return *this;
    }
    TrText& Arg(const char* utf8) { return Arg(std::string_view(utf8)); }
    TrText& Arg(const std::string& utf8) { return Arg(std::string_view(utf8)); }
    TrText& Arg(const TrText& text) { return Arg(text.Str()); }
    template <std::integral Number>
    requires(!std::same_as<Number, bool> &&
             !std::same_as<Number, char>) TrText& Arg(Number number) {
        return Arg(std::to_string(number));
    }

    // The message, UTF-8.
    std::string Str() const;
    operator std::string() const { return Str(); }

  private:
    std::string text_;  // translated, UTF-8
    std::vector<std::string> args_;
};

inline TrText Tr(const char* context, const char* source) {
    return TrText(context, source);
}

// Puts args into text in one pass: %1 to %99 take args[0] onwards; a %n with no argument and
// every other % stay as they are.
std::string SubstituteArgs(std::string_view text, const std::vector<std::string>& args);

}  // namespace util
