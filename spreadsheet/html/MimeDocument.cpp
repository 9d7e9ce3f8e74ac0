#include "spreadsheet/html/MimeDocument.h"

#include <QByteArray>

#include "util/Ascii.h"

namespace spreadsheet::html {
namespace {

// A header block larger than this is no page's: the sniffing and the parts stop looking there.
constexpr std::size_t kLargestHeaderBlock = 64 * 1024;
// A boundary has at most 70 characters; a longer one is tolerated up to this length, beyond
// which a search for it would cost the body's length times its own.
constexpr std::size_t kLongestBoundary = 256;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A field name: printable ASCII other than ':' (RFC 5322).
bool IsFieldNameCharacter(char c) {
    return c > ' ' && c < 0x7f && c != ':';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (IsBlank(text.front()) || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    util::LowerAsciiInPlace(lower);
    return lower;
}

std::string DecodeQuotedPrintable(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c != '=') {
            out += c;
            continue;
        }
        // A soft line break: "=" at the end of a line, blanks allowed before the line end.
        std::size_t next = i + 1;
        while (next < body.size() && IsBlank(body[next]))
            ++next;
        if (next < body.size() && (body[next] == '\r' || body[next] == '\n')) {
            if (body[next] == '\r' && next + 1 < body.size() && body[next + 1] == '\n')
                ++next;
            i = next;
            continue;
        }
        if (next >= body.size()) {
            i = next;  // "=" (and blanks) at the very end: a soft break with no line after it
            continue;
        }
        const int high = i + 1 < body.size() ? util::HexDigitValue(body[i + 1]) : -1;
        const int low = i + 2 < body.size() ? util::HexDigitValue(body[i + 2]) : -1;
        if (high < 0 || low < 0) {
            out += c;  // a stray "=" is kept, as mail readers keep it
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

}  // namespace

const std::string* MimeHeaders::Find(std::string_view lowerName) const {
    for (const auto& [name, value] : fields)
        if (name == lowerName)
            return &value;
    return nullptr;
}

std::optional<std::string> ContentType::Parameter(std::string_view lowerName) const {
    for (const auto& [name, value] : parameters)
        if (name == lowerName)
            return value;
    return std::nullopt;
}

ContentType ParseContentType(std::string_view value) {
    ContentType type;
    std::size_t at = value.find(';');
    type.mediaType = Lower(Trimmed(value.substr(0, at)));
    while (at != std::string_view::npos && at < value.size()) {
        ++at;  // past ';'
        const std::size_t equals = value.find('=', at);
        if (equals == std::string_view::npos)
            break;
        const std::string name = Lower(Trimmed(value.substr(at, equals - at)));
        std::size_t start = equals + 1;
        while (start < value.size() && IsBlank(value[start]))
            ++start;
        std::string parameter;
        if (start < value.size() && value[start] == '"') {
            // A quoted string; a backslash escapes the next character.
            std::size_t i = start + 1;
            for (; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                parameter += value[i];
            }
            at = value.find(';', i);
        } else {
            at = value.find(';', start);
            parameter = std::string(Trimmed(value.substr(start, at - start)));
        }
        if (!name.empty())
            type.parameters.emplace_back(name, std::move(parameter));
    }
    return type;
}

std::optional<MimeHeaders> ReadMimeHeaders(std::string_view text, std::size_t& bodyStart) {
    MimeHeaders headers;
    std::size_t at = 0;
    while (true) {
        if (at >= text.size()) {
            bodyStart = text.size();
            break;
        }
        if (at > kLargestHeaderBlock)
            return std::nullopt;
        std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty()) {
            bodyStart = next;
            break;
        }
        if (IsBlank(line.front())) {
            // A folded line continues the field before it.
            if (headers.fields.empty())
                return std::nullopt;
            headers.fields.back().second += ' ';
            headers.fields.back().second += Trimmed(line);
        } else {
            std::size_t colon = 0;
            while (colon < line.size() && IsFieldNameCharacter(line[colon]))
                ++colon;
            if (colon == 0 || colon >= line.size() || line[colon] != ':')
                return std::nullopt;
            headers.fields.emplace_back(Lower(line.substr(0, colon)),
                                        std::string(Trimmed(line.substr(colon + 1))));
        }
        at = next;
    }
    return headers;
}

bool IsMimeWebPage(std::string_view bytes) {
    std::size_t bodyStart = 0;
    const std::optional<MimeHeaders> headers =
        ReadMimeHeaders(bytes.substr(0, kLargestHeaderBlock + 1), bodyStart);
    if (!headers || headers->Find("mime-version") == nullptr)
        return false;
    const std::string* type = headers->Find("content-type");
    if (type == nullptr)
        return false;
    const std::string mediaType = ParseContentType(*type).mediaType;
    return mediaType == "multipart/related" || mediaType == "text/html";
}

std::vector<MimePart> SplitMultipart(std::string_view body, std::string_view boundary,
                                     std::size_t maxParts) {
    std::vector<MimePart> parts;
    if (boundary.empty() || boundary.size() > kLongestBoundary)
        return parts;
    const std::string delimiter = "--" + std::string(boundary);
    std::optional<std::size_t> partStart;
    auto addPart = [&](std::size_t end) {
        MimePart part;
        const std::string_view text = body.substr(*partStart, end - *partStart);
        std::size_t bodyStart = 0;
        if (std::optional<MimeHeaders> headers = ReadMimeHeaders(text, bodyStart)) {
            part.headers = std::move(*headers);
            part.body = text.substr(bodyStart);
        } else {
            part.body = text;  // no header block: a body of the default type
        }
        parts.push_back(std::move(part));
    };
    std::size_t at = 0;
    while (parts.size() <= maxParts) {
        const std::size_t found = body.find(delimiter, at);
        if (found == std::string_view::npos)
            break;
        at = found + 1;
        if (found != 0 && body[found - 1] != '\n')
            continue;  // a delimiter starts a line
        std::size_t after = found + delimiter.size();
        const bool closing = body.substr(after).starts_with("--");
        if (closing)
            after += 2;
        std::size_t lineEnd = body.find('\n', after);
        if (lineEnd == std::string_view::npos)
            lineEnd = body.size();
        // Only blanks may follow on the line; anything else makes it a longer boundary.
        if (!Trimmed(body.substr(after, lineEnd - after)).empty())
            continue;
        if (partStart) {
            // The line break before the delimiter belongs to it.
            std::size_t end = found;
            if (end > *partStart && body[end - 1] == '\n')
                --end;
            if (end > *partStart && body[end - 1] == '\r')
                --end;
            addPart(end);
        }
        if (closing) {
            partStart.reset();
            break;
        }
        partStart = std::min(lineEnd + 1, body.size());
        at = *partStart;
    }
    if (partStart && parts.size() <= maxParts)
        addPart(body.size());
    return parts;
}

std::string DecodeTransferEncoding(std::string_view body, std::string_view encoding) {
    const std::string name = Lower(Trimmed(encoding));
    if (name == "quoted-printable")
        return DecodeQuotedPrintable(body);
    if (name == "base64") {
        // Line breaks and other characters outside the alphabet are skipped.
        const QByteArray decoded = QByteArray::fromBase64(
            QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size())));
        return decoded.toStdString();
    }
    return std::string(body);
}

}  // namespace spreadsheet::html
