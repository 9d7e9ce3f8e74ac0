#include "util/Tr.h"

#include <QCoreApplication>

namespace util {

TrText::TrText(const char* context, const char* source)
    : text_(QCoreApplication::translate(context, source).toStdString()) {}

std::string TrText::Str() const {
    return SubstituteArgs(text_, args_);
}

std::string SubstituteArgs(std::string_view text, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(text.size());
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 >= text.size() || !digit(text[i + 1]) || text[i + 1] == '0') {
            out.push_back(text[i]);
            continue;
        }
        std::size_t number = static_cast<std::size_t>(text[i + 1] - '0');
        std::size_t length = 2;
        if (i + 2 < text.size() && digit(text[i + 2])) {
            number = number * 10 + static_cast<std::size_t>(text[i + 2] - '0');
            length = 3;
        }
        if (number > args.size()) {
            out.append(text.substr(i, length));
        } else {
            out.append(args[number - 1]);
        }
        i += length - 1;
    }
    return out;
}

}  // namespace util
