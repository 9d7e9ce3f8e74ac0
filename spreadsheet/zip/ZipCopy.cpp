#include "spreadsheet/zip/ZipCopy.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <set>
#include <string_view>
#include <vector>

#include "spreadsheet/SpreadsheetError.h"
#include "util/Coding.h"
#include "util/Tr.h"

namespace spreadsheet::zip {

using util::AppendU16;
using util::AppendU32;
using util::GetU16;
using util::GetU32;
using util::PutU32At;

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kDataDescriptorSignature = 0x08074b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::uint16_t kFlagDataDescriptor = 1u << 3;
constexpr std::uint16_t kFlagUtf8Name = 1u << 11;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kVersionNeeded = 20;  // 2.0: deflate
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;

struct DosTime {
    std::uint16_t time = 0, date = (1 << 5) | 1;  // 1980-01-01
};

DosTime Now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80)
        return {};
    DosTime d;
    d.time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    d.date =
        static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    return d;
}

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

struct Entry {
    std::string name;
    std::string_view central;  // the whole central directory record
    std::string_view local;    // local header, data and data descriptor
};

std::optional<std::vector<Entry>> ReadDirectory(std::string_view zip, std::string_view& comment) {
    if (zip.size() < kEndSize)
        return std::nullopt;
    std::size_t end = std::string_view::npos;
    const std::size_t lowest =
        zip.size() > kEndSize + kMaxCommentSize ? zip.size() - kEndSize - kMaxCommentSize : 0;
    for (std::size_t at = zip.size() - kEndSize + 1; at-- > lowest;) {
        if (GetU32(zip, at) == kEndSignature &&
            at + kEndSize + GetU16(zip, at + 20) == zip.size()) {
            end = at;
            break;
        }
    }
    if (end == std::string_view::npos)
        return std::nullopt;
    if (GetU16(zip, end + 4) != 0 || GetU16(zip, end + 6) != 0)
        return std::nullopt;  // several disks
    const std::size_t count = GetU16(zip, end + 10);
    const std::uint32_t cdSize = GetU32(zip, end + 12), cdOffset = GetU32(zip, end + 16);
    if (count == 0xFFFF || cdSize == kZip64Marker || cdOffset == kZip64Marker)
        return std::nullopt;
    if (GetU16(zip, end + 8) != count || static_cast<std::uint64_t>(cdOffset) + cdSize > end) {
        return std::nullopt;
    }
    comment = zip.substr(end + kEndSize);
    std::vector<Entry> entries;
    std::size_t at = cdOffset;
    for (std::size_t i = 0; i < count; ++i) {
        if (at + kCentralHeaderSize > end || GetU32(zip, at) != kCentralHeaderSignature)
            return std::nullopt;
        const std::size_t recordSize =
            kCentralHeaderSize + GetU16(zip, at + 28) + GetU16(zip, at + 30) + GetU16(zip, at + 32);
        if (at + recordSize > end)
            return std::nullopt;
        const std::uint16_t flags = GetU16(zip, at + 8);
        const std::uint32_t compressed = GetU32(zip, at + 20), uncompressed = GetU32(zip, at + 24);
        const std::uint32_t offset = GetU32(zip, at + 42);
        if (compressed == kZip64Marker || uncompressed == kZip64Marker || offset == kZip64Marker) {
            return std::nullopt;
        }
        Entry e;
        e.name = std::string(zip.substr(at + kCentralHeaderSize, GetU16(zip, at + 28)));
        e.central = zip.substr(at, recordSize);
        if (static_cast<std::uint64_t>(offset) + kLocalHeaderSize > cdOffset ||
            GetU32(zip, offset) != kLocalHeaderSignature) {
            return std::nullopt;
        }
        std::uint64_t length =
            kLocalHeaderSize + GetU16(zip, offset + 26) + GetU16(zip, offset + 28) + compressed;
        if (flags & kFlagDataDescriptor) {
            const std::uint64_t dd = offset + length;
            length += dd + 4 <= cdOffset &&
                              GetU32(zip, static_cast<std::size_t>(dd)) == kDataDescriptorSignature
                          ? 16
                          : 12;
        }
        if (offset + length > cdOffset)
            return std::nullopt;
        e.local = zip.substr(offset, static_cast<std::size_t>(length));
        entries.push_back(std::move(e));
        at += recordSize;
    }
    return entries;
}

}  // namespace

std::optional<std::string> RewriteByCopying(const std::string& original,
                                            const PackageChanges& changes) {
    std::string_view comment;
    const auto entries = ReadDirectory(original, comment);
    if (!entries)
        return std::nullopt;

    // Every new part compressed first (the texts here; a sheet came compressed), so that the
    // archive's size is known before it is written and it is made in one piece of room.
    std::map<std::string, DeflatedPart> deflatedTexts;
    std::map<std::string, const DeflatedPart*> parts;
    for (const auto& [name, contents] : changes) {
        if (!contents)
            continue;
        if (const auto* deflated = std::get_if<DeflatedPart>(&*contents))
            parts[name] = deflated;
        else
            parts[name] = &(deflatedTexts[name] = DeflatePart(std::get<std::string>(*contents)));
    }
    std::uint64_t size = kEndSize + comment.size();
    for (const Entry& e : *entries)
        if (!changes.count(e.name))
            size += e.local.size() + e.central.size();
    for (const auto& [name, part] : parts)
        size += kLocalHeaderSize + kCentralHeaderSize + 2 * name.size() + part->data.size();

    std::string out, central;
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, kZip64Marker)));
    std::size_t count = 0;
    const DosTime now = Now();
    auto addNew = [&](const std::string& name, const DeflatedPart& part, DosTime when) {
        const std::string& compressed = part.data;
        if (out.size() > 0xFFFFFFF0u - compressed.size() || part.size >= kZip64Marker) {
            throw SpreadsheetError(util::Tr("xlsx", "the saved package would need zip64"));
        }
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        // The fields the local header and the central directory record share.
        auto appendEntryFields = [&](std::string& to) {
            AppendU16(to, kVersionNeeded);
            AppendU16(to, IsAscii(name) ? 0 : kFlagUtf8Name);
            AppendU16(to, kMethodDeflate);
            AppendU16(to, when.time);
            AppendU16(to, when.date);
            AppendU32(to, part.crc);
            AppendU32(to, static_cast<std::uint32_t>(compressed.size()));
            AppendU32(to, static_cast<std::uint32_t>(part.size));
            AppendU16(to, static_cast<std::uint16_t>(name.size()));
            AppendU16(to, 0);  // extra
        };
        AppendU32(out, kLocalHeaderSignature);
        appendEntryFields(out);
        out += name;
        out += compressed;
        AppendU32(central, kCentralHeaderSignature);
        AppendU16(central, kVersionNeeded);  // made by: MS-DOS attributes, 2.0
        appendEntryFields(central);
        AppendU16(central, 0);  // comment
        AppendU16(central, 0);  // disk
        AppendU16(central, 0);  // internal attributes
        AppendU32(central, 0);  // external attributes
        AppendU32(central, offset);
        central += name;
        ++count;
    };

    std::set<std::string> done;
    for (const Entry& e : *entries) {
        const auto change = changes.find(e.name);
        if (change != changes.end()) {
            done.insert(e.name);
            if (change->second) {
                addNew(e.name, *parts.at(e.name), {GetU16(e.central, 12), GetU16(e.central, 14)});
            }
            continue;
        }
        if (out.size() + e.local.size() >= kZip64Marker)
            return std::nullopt;
        const std::size_t offset = out.size();
        out.append(e.local);
        const std::size_t record = central.size();
        central.append(e.central);
        PutU32At(central, record + 42, static_cast<std::uint32_t>(offset));
        ++count;
    }
    for (const auto& [name, part] : parts)
        if (!done.count(name))
            addNew(name, *part, now);

    if (count >= 0xFFFF || out.size() + central.size() >= kZip64Marker)
        return std::nullopt;
    const std::uint32_t cdOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    AppendU32(out, kEndSignature);
    AppendU16(out, 0);
    AppendU16(out, 0);
    AppendU16(out, static_cast<std::uint16_t>(count));
    AppendU16(out, static_cast<std::uint16_t>(count));
    AppendU32(out, static_cast<std::uint32_t>(central.size()));
    AppendU32(out, cdOffset);
    AppendU16(out, static_cast<std::uint16_t>(comment.size()));
    out.append(comment);
    return out;
}

}  // namespace spreadsheet::zip
