// Laying a compound file's tree out again: every storage and stream as it was read (CLSIDs,
// state bits and times kept), some root streams replaced or added, the directory a balanced
// red-black tree.

#include <algorithm>
#include <cstring>

#include "spreadsheet/SpreadsheetError.h"
#include "spreadsheet/cfb/CompoundFile.h"
#include "spreadsheet/cfb/CompoundFileFormat.h"
#include "util/Coding.h"
#include "util/Tr.h"
#include "util/Utf.h"

namespace spreadsheet::cfb {

using namespace format;
using util::PutU16At;
using util::PutU32At;
using util::PutU64At;

namespace {

// Turns the tree read from a compound file back into file bytes, with chosen root streams given
// new contents or added. SerializeWith flattens the tree into FlatEntry records with the root at
// id 0, links each storage's children into a balanced red-black tree, and then lays out the
// sectors in order: one reused stream buffer if there is one, the mini stream, other large
// streams, the mini FAT, the directory, the FAT and the DIFAT. Layout keeps its fat and body in
// step, so FAT entry n describes the body bytes at (n+1) * sectorSize, just after the header's
// sector. The header is written last because its fields depend on where everything landed.
struct Layout {
    std::size_t sectorSize;
    std::vector<std::uint32_t> fat;  // grows as sectors are placed
    std::string body;                // the header's sector, then every other sector

    // Places data in a fresh chain of whole sectors; returns its first sector.
    std::uint32_t AddChain(std::string_view data) {
        if (data.empty())
            return kEndOfChain;
        // Rounds up to whole sectors: 5000 bytes in 512-byte sectors take 10 sectors, and the last
        // one gets 120 zero bytes of padding.
        const std::size_t count = (data.size() + sectorSize - 1) / sectorSize;
        // The next free sector number is fat.size(), because every sector appended to body gets
        // exactly one FAT entry.
        const auto first = static_cast<std::uint32_t>(fat.size());
        for (std::size_t i = 0; i < count; ++i) {
            const auto sector = static_cast<std::uint32_t>(fat.size());
            fat.push_back(i + 1 == count ? kEndOfChain : sector + 1);
        }
        body.append(data);
        body.append(count * sectorSize - data.size(), '\0');
        return first;
    }
};

// One directory entry in the order it will be written. The left, right and child fields are ids
// into the flat vector. The entry pointer refers either to the read tree or to an added entry, and
// data points either to the entry's own bytes or to a replacement.
struct FlatEntry {
    const Entry* entry;
    std::u16string name;
    std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    Color color = kBlack;
    std::uint32_t startSector = 0;
    std::uint64_t size = 0;
    const std::string* data = nullptr;  // streams
};

void CheckName(const std::u16string& name, const std::string& utf8) {
    if (name.empty())
        throw SpreadsheetError(util::Tr("cfb", "a compound-file entry needs a name"));
    // The length is counted in UTF-16 units; the writer later adds one zero unit to the stored
    // length.
    if (name.size() > kMaxNameUnits)
        throw SpreadsheetError(util::Tr("cfb", "the entry name \"%1\" is longer than %2 characters")
                                   .Arg(utf8)
                                   .Arg(kMaxNameUnits));
    for (char16_t c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '!')
            throw SpreadsheetError(
                util::Tr(
                    "cfb",
                    "the entry name \"%1\" holds a character (/ \\ : !) that names may not hold")
                    .Arg(utf8));
}

// Links ids (sorted by name) into a balanced binary tree; returns its root. A middle split
// puts every empty link at depth d or d+1, so colouring the nodes of the deepest full level
// plus one red (and the rest black) gives a valid red-black tree.
std::uint32_t LinkBalanced(std::vector<FlatEntry>& flat, const std::vector<std::uint32_t>& ids,
                           std::size_t begin, std::size_t end, std::size_t depth,
                           std::size_t redDepth) {
    if (begin >= end)
        return kNoStream;
    // For ids [a b c d e], the middle is c; the left half [a b] picks b and the right half [d e]
    // picks e, which leaves a and d at depth 2.
    std::size_t middle = begin + (end - begin) / 2;
    std::uint32_t id = ids[middle];
    flat[id].left = LinkBalanced(flat, ids, begin, middle, depth + 1, redDepth);
    flat[id].right = LinkBalanced(flat, ids, middle + 1, end, depth + 1, redDepth);
    // With five ids, redDepth is FloorLog2(5) = 2, so a and d are red, and every path to an empty
    // link passes two black nodes. The depth > 0 test keeps a single child, or any tree's root,
    // black.
    flat[id].color = (depth == redDepth && depth > 0) ? kRed : kBlack;
    return id;
}

// For 0 or 1 this returns 0; with no ids LinkBalanced returns kNoStream before the value matters.
std::size_t FloorLog2(std::size_t n) {
    std::size_t d = 0;
    while (n >>= 1)
        ++d;
    return d;
}

}  // namespace

std::string CompoundFile::Serialize(
    const std::map<std::string, std::string>& replacedRootStreams) const {
    // A const map cannot give up a buffer, so nothing can be reused.
    return SerializeWith(replacedRootStreams, nullptr);
}

std::string CompoundFile::Serialize(
    std::map<std::string, std::string>&& replacedRootStreams) const {
    // The largest replacement is offered for reuse, so SerializeWith can move it into the output
    // instead of copying it; on equal sizes the first in map order wins.
    std::string* largest = nullptr;
    for (auto& [name, data] : replacedRootStreams)
        if (!largest || data.size() > largest->size())
            largest = &data;
    return SerializeWith(replacedRootStreams, largest);
}

std::string CompoundFile::SerializeWith(
    const std::map<std::string, std::string>& replacedRootStreams, std::string* reusable) const {
    // Apply the replacements to a copy of the root's children.
    // Replacements and additions are looked up while the tree is laid out, so nothing of the
    // tree is copied: a large workbook is saved with little more memory than its own size.
    std::map<const Entry*, const std::string*> dataOf;
    std::vector<Entry> added;
    std::vector<const std::string*> addedData;
    added.reserve(replacedRootStreams.size());
    for (const auto& [name, data] : replacedRootStreams) {
        const std::u16string wanted = util::Utf8ToUtf16(name);
        // Only the root's direct children are searched, and names are compared as CompareNames
        // compares them, not byte for byte.
        auto it = std::find_if(root_.children.begin(), root_.children.end(), [&](const Entry& e) {
            return CompareNames(util::Utf8ToUtf16(e.name), wanted) == 0;
        });
        if (it != root_.children.end()) {
            if (it->kind != Entry::Kind::Stream)
                throw SpreadsheetError(
                    util::Tr("cfb", "\"%1\" is a storage, not a stream").Arg(name));
            // Keyed by the entry's address, so a replacement attaches to the existing entry
            // without copying any of the tree.
            dataOf[&*it] = &data;
        } else {
            CheckName(wanted, name);
            Entry entry;
            entry.kind = Entry::Kind::Stream;
            entry.name = name;
            added.push_back(std::move(entry));
            addedData.push_back(&data);
        }
    }
    // Filled only after every push into added, so the stored addresses stay valid.
    for (std::size_t i = 0; i < added.size(); ++i)
        dataOf[&added[i]] = addedData[i];

    // Flatten the tree: the root is entry 0, each storage's children follow in name order.
    std::vector<FlatEntry> flat;
    // The root is always written with this name, whatever name it was read with.
    flat.push_back({&root_, u"Root Entry"});
    std::uint64_t totalData = 0;
    struct Work {
        const Entry* storage;
        std::uint32_t id;
    };
    std::vector<Work> work{{&root_, 0}};
    while (!work.empty()) {
        Work job = work.back();
        work.pop_back();
        std::vector<const Entry*> children;
        for (const Entry& child : job.storage->children)
            children.push_back(&child);
        // Added streams only ever go under the root.
        if (job.id == 0)
            for (const Entry& child : added)
                children.push_back(&child);
        std::vector<std::uint32_t> ids;
        for (const Entry* child : children) {
            FlatEntry f{child, util::Utf8ToUtf16(child->name)};
            CheckName(f.name, child->name);
            if (child->kind == Entry::Kind::Stream) {
                auto replaced = dataOf.find(child);
                // A damaged stream that was not replaced stops the save instead of being written
                // out empty.
                if (replaced == dataOf.end() && !child->damage.empty())
                    throw SpreadsheetError(
                        util::Tr("cfb", "the stream \"%1\" is damaged and a save would lose it: %2")
                            .Arg(child->name)
                            .Arg(child->damage));
                f.data = replaced != dataOf.end() ? replaced->second : &child->data;
                f.size = f.data->size();
                totalData += f.size;
            }
            // Ids follow the order in which entries enter flat; sorting below changes only how
            // they are linked, not their positions.
            ids.push_back(static_cast<std::uint32_t>(flat.size()));
            flat.push_back(std::move(f));
            if (child->kind == Entry::Kind::Storage)
                work.push_back({child, ids.back()});
        }
        std::sort(ids.begin(), ids.end(), [&](std::uint32_t a, std::uint32_t b) {
            return CompareNames(flat[a].name, flat[b].name) < 0;
        });
        // After sorting, names that compare equal sit next to each other, so one pass finds any
        // duplicate.
        for (std::size_t i = 1; i < ids.size(); ++i)
            if (CompareNames(flat[ids[i - 1]].name, flat[ids[i]].name) == 0)
                throw SpreadsheetError(
                    util::Tr("cfb", "two entries of one storage are named \"%1\"")
                        .Arg(util::Utf16ToUtf8(flat[ids[i]].name)));
        // A storage with no children gets kNoStream as its child link.
        flat[job.id].child = LinkBalanced(flat, ids, 0, ids.size(), 0, FloorLog2(ids.size()));
    }

    const std::size_t sectorSize = majorVersion_ == 4 ? 4096 : 512;
    // This is only a reserve hint: the data, about 1/32 extra for sector padding, the directory
    // with some slack, and a few sectors for the tables.
    const auto bodyRoom = static_cast<std::size_t>(
        totalData + totalData / 32 + flat.size() * (kDirectoryEntrySize + 64) + 8 * sectorSize);
    // The body starts with room for the header, which is filled in last.
    Layout layout{sectorSize, {}, {}};
    FlatEntry* placedFirst = nullptr;
    // Only a buffer of at least kMiniStreamCutoff bytes can be used, since smaller streams go into
    // the mini stream.
    if (reusable && reusable->size() >= kMiniStreamCutoff) {
        for (FlatEntry& f : flat)
            if (f.data == reusable)
                placedFirst = &f;
    }
    if (placedFirst) {
        // The stream's sectors go first, in its own buffer, with the header's room before them;
        // the buffer grows only when it has too little room left for the rest.
        std::string& body = layout.body;
        body = std::move(*reusable);
        const std::size_t size = body.size();
        if (body.capacity() < bodyRoom)
            body.reserve(bodyRoom);
        const std::size_t count = (size + sectorSize - 1) / sectorSize;
        // The stream is padded to whole sectors first, and then the header's room is inserted
        // before it, which puts its chain at sectors 0 to count-1.
        body.resize(count * sectorSize, '\0');
        body.insert(0, sectorSize, '\0');
        for (std::size_t i = 0; i < count; ++i)
            layout.fat.push_back(i + 1 == count ? kEndOfChain : static_cast<std::uint32_t>(i + 1));
        placedFirst->startSector = 0;
        // A null data pointer makes the mini-stream and regular-chain loops skip this entry, so
        // its startSector stays 0 and its size, set when it was flattened, is kept.
        placedFirst->data = nullptr;  // its buffer is the body's now; its size stays noted
    } else {
        layout.body.assign(sectorSize, '\0');
        layout.body.reserve(bodyRoom);
    }

    // Small streams go into the mini stream, 64 bytes at a time.
    std::string miniStream;
    std::vector<std::uint32_t> miniFat;
    // A 100-byte stream takes two 64-byte mini sectors, with 28 bytes of padding.
    for (FlatEntry& f : flat) {
        if (f.data == nullptr || f.data->empty() || f.data->size() >= kMiniStreamCutoff)
            continue;
        const std::size_t count = (f.data->size() + kMiniSectorSize - 1) / kMiniSectorSize;
        // This is a mini sector index, not a regular sector number.
        f.startSector = static_cast<std::uint32_t>(miniFat.size());
        for (std::size_t i = 0; i < count; ++i) {
            const auto sector = static_cast<std::uint32_t>(miniFat.size());
            miniFat.push_back(i + 1 == count ? kEndOfChain : sector + 1);
        }
        miniStream.append(*f.data);
        miniStream.append(count * kMiniSectorSize - f.data->size(), '\0');
    }
    // Storages have no data and keep startSector 0; empty streams are given kEndOfChain.
    for (FlatEntry& f : flat) {
        if (f.data == nullptr)
            continue;
        if (f.data->empty())
            f.startSector = kEndOfChain;
        else if (f.data->size() >= kMiniStreamCutoff)
            f.startSector = layout.AddChain(*f.data);
    }
    // The root's start and size describe the mini stream. With no small streams, AddChain returns
    // kEndOfChain and the size is 0.
    flat[0].startSector = layout.AddChain(miniStream);
    flat[0].size = miniStream.size();

    std::string miniFatBytes(miniFat.size() * 4, '\0');
    for (std::size_t i = 0; i < miniFat.size(); ++i)
        PutU32At(miniFatBytes, 4 * i, miniFat[i]);
    const std::uint32_t firstMiniFat = layout.AddChain(miniFatBytes);
    // For example, 10 mini sectors need 40 bytes of mini FAT, which fit in one sector.
    const std::uint32_t miniFatSectors =
        static_cast<std::uint32_t>((miniFatBytes.size() + sectorSize - 1) / sectorSize);

    std::string directory(flat.size() * kDirectoryEntrySize, '\0');
    for (std::size_t i = 0; i < flat.size(); ++i) {
        const FlatEntry& f = flat[i];
        const std::size_t at = i * kDirectoryEntrySize;
        for (std::size_t k = 0; k < f.name.size(); ++k)
            PutU16At(directory, at + 2 * k, f.name[k]);
        // The length is in bytes and includes the zero terminator, which is already there because
        // directory starts zeroed: "Workbook" has 8 units, so 18 is written.
        PutU16At(directory, at + 64, static_cast<std::uint16_t>((f.name.size() + 1) * 2));
        directory[at + 66] = static_cast<char>(
            i == 0 ? kRootStorageObject
                   : (f.entry->kind == Entry::Kind::Storage ? kStorageObject : kStreamObject));
        directory[at + 67] = static_cast<char>(f.color);
        PutU32At(directory, at + 68, f.left);
        PutU32At(directory, at + 72, f.right);
        PutU32At(directory, at + 76, f.child);
        // Streams leave the CLSID field zeroed; only the root and storages carry theirs.
        if (i == 0 || f.entry->kind == Entry::Kind::Storage)
            for (std::size_t k = 0; k < 16; ++k)
                directory[at + 80 + k] = static_cast<char>(f.entry->clsid[k]);
        PutU32At(directory, at + 96, f.entry->stateBits);
        PutU64At(directory, at + 100, f.entry->creationTime);
        PutU64At(directory, at + 108, f.entry->modifiedTime);
        PutU32At(directory, at + 116, f.startSector);
        PutU64At(directory, at + 120, f.size);
    }
    // Fill the last directory sector with unused entries.
    const std::size_t perSector = sectorSize / kDirectoryEntrySize;
    // If a sector held 4 entries, 6 entries would be padded to 8 with two unused entries.
    const std::size_t padded = (flat.size() + perSector - 1) / perSector * perSector;
    for (std::size_t i = flat.size(); i < padded; ++i) {
        std::string unused(kDirectoryEntrySize, '\0');
        // An unused entry has type zero, but its three links must still read as kNoStream.
        PutU32At(unused, 68, kNoStream);
        PutU32At(unused, 72, kNoStream);
        PutU32At(unused, 76, kNoStream);
        directory.append(unused);
    }
    const std::uint32_t firstDirectory = layout.AddChain(directory);
    // After the padding, the directory is a whole number of sectors, so this division is exact.
    const auto directorySectors = static_cast<std::uint32_t>(directory.size() / sectorSize);

    // The FAT covers every sector including its own and the DIFAT's; find the fixed point.
    const std::size_t entriesPerSector = sectorSize / 4;
    // This counts every chain placed so far; the header's room has no FAT entry.
    const std::size_t dataSectors = layout.fat.size();
    std::size_t fatSectors = 1, difatSectors = 0;
    // Adding FAT sectors can raise the number of FAT sectors needed. For example, with 300 data
    // sectors and 128 entries per sector: 1 FAT sector gives 301 sectors, which need 3; 303 still
    // need 3, so the loop stops.
    for (;;) {
        const std::size_t total = dataSectors + fatSectors + difatSectors;
        const std::size_t needFat = (total + entriesPerSector - 1) / entriesPerSector;
        // The DIFAT is needed only beyond the header's kHeaderDifatCount FAT sectors. Each DIFAT
        // sector holds one fewer FAT sector number than entriesPerSector, because its last slot
        // links to the next DIFAT sector.
        const std::size_t needDifat =
            needFat > kHeaderDifatCount
                ? (needFat - kHeaderDifatCount + entriesPerSector - 2) / (entriesPerSector - 1)
                : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        // The counts only grow, so the loop settles.
        fatSectors = std::max(fatSectors, needFat);
        difatSectors = std::max(difatSectors, needDifat);
    }
    // The FAT sectors follow the data, and the DIFAT sectors follow them, each marked in the FAT
    // itself.
    const auto firstFat = static_cast<std::uint32_t>(layout.fat.size());
    for (std::size_t i = 0; i < fatSectors; ++i)
        layout.fat.push_back(kFatSector);
    const auto firstDifat = static_cast<std::uint32_t>(layout.fat.size());
    for (std::size_t i = 0; i < difatSectors; ++i)
        layout.fat.push_back(kDifatSector);

    std::string fatBytes(fatSectors * sectorSize, '\0');
    for (std::size_t i = 0; i < fatSectors * entriesPerSector; ++i)
        PutU32At(fatBytes, 4 * i, i < layout.fat.size() ? layout.fat[i] : kFreeSector);
    layout.body.append(fatBytes);

    std::string difatBytes(difatSectors * sectorSize, '\0');
    for (std::size_t d = 0; d < difatSectors; ++d) {
        const std::size_t at = d * sectorSize;
        for (std::size_t k = 0; k + 1 < entriesPerSector; ++k) {
            // FAT sectors past the header's share are numbered on from firstFat, in order.
            const std::size_t fatIndex = kHeaderDifatCount + d * (entriesPerSector - 1) + k;
            PutU32At(difatBytes, at + 4 * k,
                     fatIndex < fatSectors ? firstFat + static_cast<std::uint32_t>(fatIndex)
                                           : kFreeSector);
        }
        PutU32At(
            difatBytes, at + sectorSize - 4,
            d + 1 < difatSectors ? firstDifat + static_cast<std::uint32_t>(d + 1) : kEndOfChain);
    }
    layout.body.append(difatBytes);

    // Header fields that are not set here stay zero, because the first sector was zero-filled when
    // it was reserved.
    std::string& out = layout.body;  // its first sector is the header
    out.replace(0, kSignature.size(), kSignature);
    PutU16At(out, 24, kMinorVersion);
    PutU16At(out, 26, static_cast<std::uint16_t>(majorVersion_ == 4 ? 4 : 3));
    PutU16At(out, 28, kByteOrderMark);
    PutU16At(out, 30, static_cast<std::uint16_t>(majorVersion_ == 4 ? 12 : 9));
    PutU16At(out, 32, kMiniSectorShift);
    // The directory sector count is written only for version 4; version 3 leaves the field 0.
    PutU32At(out, 40, majorVersion_ == 4 ? directorySectors : 0);
    PutU32At(out, 44, static_cast<std::uint32_t>(fatSectors));
    PutU32At(out, 48, firstDirectory);
    PutU32At(out, 56, kMiniStreamCutoff);
    // With no small streams, the mini FAT start is kEndOfChain and its sector count is 0.
    PutU32At(out, 60, miniFatBytes.empty() ? kEndOfChain : firstMiniFat);
    PutU32At(out, 64, miniFatSectors);
    PutU32At(out, 68, difatSectors ? firstDifat : kEndOfChain);
    PutU32At(out, 72, static_cast<std::uint32_t>(difatSectors));
    // The header lists the first kHeaderDifatCount FAT sectors; any slots left over are marked
    // free.
    for (std::size_t i = 0; i < kHeaderDifatCount; ++i)
        PutU32At(out, kHeaderDifatOffset + 4 * i,
                 i < fatSectors ? firstFat + static_cast<std::uint32_t>(i) : kFreeSector);
    return std::move(layout.body);
}

}  // namespace spreadsheet::cfb
