#include "util/PathText.h"

#include <QFile>
#include <QString>
#include <QStringDecoder>

#include "util/Env.h"
#include "util/Utf.h"

namespace util {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kFirstEscape = kEscapeBase + 0x80;
constexpr char16_t kLastEscape = kEscapeBase + 0xFF;

}  // namespace

std::u16string PathToWide(std::string_view path) {
    std::u16string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size();) {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8At(path, i, cp);
        if (len == 0) {
            out.push_back(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(path[i])));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string PathFromWide(std::u16string_view wide) {
    std::string out;
    out.reserve(wide.size() * 3);
    std::size_t start = 0;  // the stretch not yet written, without escapes
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char16_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            ++i;  // a pair: never an escape
            continue;
        }
        if (c < kFirstEscape || c > kLastEscape)
            continue;
        AppendUtf16AsUtf8(wide.substr(start, i - start), out);
        out.push_back(static_cast<char>(c - kEscapeBase));
        start = i + 1;
    }
    AppendUtf16AsUtf8(wide.substr(start), out);
    return out;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8At(text, i, cp);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

std::string ReadableText(std::string_view text) {
    if (IsValidUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() * 3 / 2);
    const auto isBreak = [](char c) { return static_cast<unsigned char>(c) < 0x30; };
    std::size_t i = 0;
    while (i < text.size()) {
        if (isBreak(text[i])) {
            out.push_back(text[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !isBreak(text[end]))
            ++end;
        const std::string_view stretch = text.substr(i, end - i);
        if (IsValidUtf8(stretch)) {
            out.append(stretch);
        } else {
            // A fresh decoder each time: a stretch never continues the one before.
            QStringDecoder gb18030("GB18030");
            if (gb18030.isValid()) {
                const QString decoded =
                    gb18030.decode(QByteArrayView(stretch.data(), qsizetype(stretch.size())));
                out.append(decoded.toStdString());
            } else {
                AppendUtf16AsUtf8(Utf8ToUtf16(stretch), out);
            }
        }
        i = end;
    }
    return out;
}

QString PathToQString(std::string_view path) {
    const std::u16string wide = PathToWide(path);
    return QString(reinterpret_cast<const QChar*>(wide.data()), qsizetype(wide.size()));
}

std::string PathFromQString(const QString& path) {
    return PathFromWide(std::u16string_view(reinterpret_cast<const char16_t*>(path.utf16()),
                                            std::size_t(path.size())));
}

QString ReadablePath(const QString& path) {
    return QString::fromStdString(ReadableText(PathFromQString(path)));
}

std::string LocalPathFromQt(const QString& name) {
    std::string path = PathFromQString(name);
    Env& env = Env::Default();
    if (env.Stat(path).exists)
        return path;
    // Part by part from the root: a part that exists as encoded stays, one that does not is
    // looked for among its folder's names that are not UTF-8.
    std::string resolved;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        const std::string folder = resolved.empty() && start > 0 ? "/" : resolved;
        std::string candidate = resolved + (start > 0 ? "/" : "") + part;
        if (!part.empty() && !env.Stat(candidate).exists) {
            const QString shown = QString::fromStdString(part);
            std::unique_ptr<DirectoryListing> listing =
                env.ListDirectory(folder.empty() ? "." : folder);
            std::string match;
            int matches = 0;
            DirectoryEntry entry;
            while (listing != nullptr && listing->Next(entry)) {
                if (IsValidUtf8(entry.name))
                    continue;
                const QByteArray entryName(entry.name.data(), qsizetype(entry.name.size()));
                if (ReadableText(entry.name) == part || QFile::decodeName(entryName) == shown) {
                    match = std::string(entry.name);
                    ++matches;
                }
            }
            if (matches != 1)
                return path;
            candidate = resolved + (start > 0 ? "/" : "") + match;
        }
        resolved = std::move(candidate);
        start = end + 1;
    }
    return resolved;
}

}  // namespace util
