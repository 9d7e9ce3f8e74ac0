#include "spreadsheet/xlsx/ZipCopy.h"

#include <zlib.h>

#include <cstdint>
#include <ctime>
#include <set>
#include <string_view>
#include <vector>

#include "spreadsheet/SpreadsheetError.h"
#include "util/Coding.h"
#include "util/Tr.h"

namespace spreadsheet::xlsx {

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
constexpr int kDeflateLevel = 6;

std::string RawDeflate(const std::string& data) {
    z_stream z{};
    if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw SpreadsheetError(util::Tr("xlsx", "cannot start compressing a part"));
    }
    // A piece at a time into a string that grows as the output does: a buffer of the bound's
    // size would hold (and touch) the whole uncompressed size again for a part that shrinks to
    // a fifth of it.
    std::string out;
    out.reserve(data.size() / 8 + 1024);
    std::string piece(std::size_t{256} * 1024, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(piece.data());
        z.avail_out = static_cast<uInt>(piece.size());
        rc = deflate(&z, Z_FINISH);
        out.append(piece.data(), piece.size() - z.avail_out);
    }
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw SpreadsheetError(util::Tr("xlsx", "cannot compress a part"));
    return out;
}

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

std::optional<std::string> RewriteByCopying(
    const std::string& original, const std::map<std::string, std::optional<std::string>>& changes) {
    std::string_view comment;
    const auto entries = ReadDirectory(original, comment);
    if (!entries)
        return std::nullopt;

    std::string out, central;
    out.reserve(original.size());
    std::size_t count = 0;
    const DosTime now = Now();
    auto addNew = [&](const std::string& name, const std::string& data, DosTime when) {
        const std::string compressed = RawDeflate(data);
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uInt>(data.size())));
        if (out.size() > 0xFFFFFFF0u - compressed.size() || data.size() >= kZip64Marker) {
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
            AppendU32(to, crc);
            AppendU32(to, static_cast<std::uint32_t>(compressed.size()));
            AppendU32(to, static_cast<std::uint32_t>(data.size()));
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
                addNew(e.name, *change->second, {GetU16(e.central, 12), GetU16(e.central, 14)});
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
    for (const auto& [name, data] : changes)
        if (data && !done.count(name))
            addNew(name, *data, now);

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

}  // namespace spreadsheet::xlsx
