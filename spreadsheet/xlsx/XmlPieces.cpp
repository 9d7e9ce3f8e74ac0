#include "spreadsheet/xlsx/XmlPieces.h"

namespace spreadsheet::xlsx {

std::string FirstElementName(std::string_view text) {
    for (std::size_t at = text.find('<'); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        if (at + 1 < text.size() && (text[at + 1] == '?' || text[at + 1] == '!'))
            continue;
        std::size_t end = at + 1;
        while (end < text.size() && !EndsElementName(text[end]))
            ++end;
        return std::string(text.substr(at + 1, end - at - 1));
    }
    return {};
}

std::size_t FindStartTag(std::string_view text, std::string_view localName, std::string& prefix) {
    for (std::size_t at = text.find(localName); at != std::string_view::npos;
         at = text.find(localName, at + 1)) {
        const std::size_t after = at + localName.size();
        if (after >= text.size() || !EndsElementName(text[after]))
            continue;
        const std::size_t open = text.rfind('<', at);
        if (open == std::string_view::npos)
            continue;
        const std::string_view between = text.substr(open + 1, at - open - 1);
        if (!between.empty() && (between.back() != ':' ||
                                 between.find_first_of(" \t\r\n/>\"'") != std::string_view::npos))
            continue;
        prefix = std::string(between);
        return open;
    }
    return std::string_view::npos;
}

std::size_t LastStartTagAfterFirst(std::string_view text, std::string_view tagStart) {
    for (std::size_t at = text.rfind(tagStart); at != std::string_view::npos && at > 0;
         at = text.rfind(tagStart, at - 1)) {
        const std::size_t after = at + tagStart.size();
        if (after < text.size() && EndsElementName(text[after]))
            return at;
    }
    return std::string_view::npos;
}

}  // namespace spreadsheet::xlsx
