// Reading a compound file into its tree. Every allocation is bounded by the size of the input:
// each sector belongs to at most one chain, and a chain longer than the file's sector count is
// a loop. A stream whose chain is damaged is kept as damaged instead of failing the file.

#include <algorithm>
#include <cstring>

#include "spreadsheet/SpreadsheetError.h"
#include "spreadsheet/cfb/CompoundFile.h"
#include "spreadsheet/cfb/CompoundFileFormat.h"
#include "util/Ascii.h"
#include "util/Coding.h"
#include "util/Env.h"
#include "util/Utf.h"

namespace spreadsheet::cfb {

using namespace format;
using util::GetU16;
using util::GetU32;
using util::GetU64;

namespace {

struct RawEntry {
    std::u16string name;
    std::uint8_t type = kUnallocated;
    std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    std::array<std::uint8_t, 16> clsid{};
    std::uint32_t stateBits = 0;
    std::uint64_t creationTime = 0, modifiedTime = 0;
    std::uint32_t startSector = 0;
    std::uint64_t size = 0;
};

struct ParsedFile {
    Entry root;
    int majorVersion = 3;
};

class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes), fileSize_(bytes.size()) {}
    // A file read where the reader asks, through its random access.
    explicit Reader(util::RandomAccessFile& file) : file_(&file), fileSize_(file.Size()) {}

    ParsedFile Read();
    // The regular sectors of the root stream `name` (letter case aside), checked as a stream's
    // chain is checked; empty when the root holds no such stream of kMiniStreamCutoff bytes or
    // more. Reads the header, the FAT and the directory, no stream.
    std::vector<std::uint32_t> LocateRootStream(std::string_view name, std::uint64_t& size);
    std::size_t sectorSize() const { return sectorSize_; }

  private:
    void ReadHeader();
    void ReadFat();
    std::string ReadRegularChain(std::uint32_t start, std::uint64_t size, const std::string& what);
    std::string ReadWholeChain(std::uint32_t start, const std::string& what);
    std::string ReadMiniChain(std::uint32_t start, std::uint64_t size, const std::string& what);
    void ReadDirectory();
    void ReadStreamData(const RawEntry& raw, const std::string& what, Entry& entry);
    void BuildTree(Entry& root);
    // The entries of one storage's binary tree of children, in order; each entry is visited
    // once in the whole file, so a cycle fails.
    std::vector<std::uint32_t> ChildrenInOrder(std::uint32_t firstChild,
                                               std::vector<bool>& visited) const;

    // Up to n bytes of the file from offset (fewer at its end); valid until the next call.
    std::string_view At(std::uint64_t offset, std::size_t n) const;
    std::string_view Sector(std::uint32_t sector) const;
    void Claim(std::uint32_t sector, const std::string& what);
    // The sector after `sector` in its chain, as the FAT says.
    std::uint32_t NextSector(std::uint32_t sector, const std::string& what) const {
        if (sector >= fat_.size())
            Fail(what + " uses " + SectorText(sector) + ", beyond the FAT");
        return fat_[sector];
    }
    [[noreturn]] static void ChainEndsEarly(const std::string& what, std::size_t read,
                                            std::uint64_t size);

    std::string_view bytes_;
    util::RandomAccessFile* file_ = nullptr;
    mutable std::string scratch_;  // a sector read from file_
    std::uint64_t fileSize_ = 0;
    std::string header_;  // the file's first 512 bytes
    int majorVersion_ = 3;
    std::size_t sectorSize_ = 512;
    std::size_t headerSize_ = 512;
    std::uint32_t sectorCount_ = 0;
    std::uint32_t fatSectorCount_ = 0;
    std::uint32_t firstDirectorySector_ = 0;
    std::uint32_t firstMiniFatSector_ = 0;
    std::uint32_t miniFatSectorCount_ = 0;
    std::uint32_t firstDifatSector_ = 0;
    std::uint32_t difatSectorCount_ = 0;

    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> miniFat_;
    std::vector<bool> claimed_;      // a sector already part of some chain
    std::vector<bool> miniClaimed_;  // the same for the mini stream
    std::string miniStream_;
    std::vector<RawEntry> entries_;
    // While a stream is read: the sectors it claimed, to be freed when its chain is damaged.
    std::vector<std::uint32_t>* claimLog_ = nullptr;
    std::vector<std::uint32_t>* miniClaimLog_ = nullptr;
};

std::string_view Reader::At(std::uint64_t offset, std::size_t n) const {
    if (offset >= fileSize_)
        return {};
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, fileSize_ - offset));
    if (!file_)
        return bytes_.substr(static_cast<std::size_t>(offset), n);
    scratch_.resize(n);
    try {
        scratch_.resize(file_->ReadAt(offset, scratch_.data(), n));
    } catch (const util::IoError& e) {
        Fail(e.what());
    }
    return scratch_;
}

std::string_view Reader::Sector(std::uint32_t sector) const {
    // Callers check sector < sectorCount_; the last sector of a file may be cut short, the
    // missing bytes read as absent (an empty tail).
    return At(headerSize_ + std::uint64_t{sector} * sectorSize_, sectorSize_);
}

void Reader::Claim(std::uint32_t sector, const std::string& what) {
    if (sector >= sectorCount_)
        Fail(what + " points to " + SectorText(sector) + ", past the end of the file (" +
             std::to_string(sectorCount_) + " sectors)");
    if (claimed_[sector])
        Fail(what + " uses " + SectorText(sector) +
             " that another chain already uses, or its chain loops");
    claimed_[sector] = true;
    if (claimLog_)
        claimLog_->push_back(sector);
}

void Reader::ChainEndsEarly(const std::string& what, std::size_t read, std::uint64_t size) {
    Fail(what + " ends after " + std::to_string(read) + " of its " + std::to_string(size) +
         " bytes");
}

void Reader::ReadHeader() {
    if (fileSize_ < kHeaderFieldsSize)
        Fail("the file is " + std::to_string(fileSize_) +
             " bytes long, shorter than the 512-byte header");
    header_ = std::string(At(0, kHeaderFieldsSize));
    if (header_.size() < kHeaderFieldsSize)
        Fail("the file ends inside its 512-byte header");
    if (!LooksLikeCompoundFile(header_))
        Fail("the signature is missing");
    // The byte-order mark (offset 28) can only ever say little-endian; LibreOffice ignores a
    // damaged one and so do we. A save writes it right.
    majorVersion_ = GetU16(header_, 26);
    const std::uint16_t sectorShift = GetU16(header_, 30);
    if (majorVersion_ == 3 && sectorShift == 9) {
        sectorSize_ = 512;
    } else if (majorVersion_ == 4 && sectorShift == 12) {
        sectorSize_ = 4096;
    } else {
        Fail("version " + std::to_string(majorVersion_) + " with sector shift " +
             std::to_string(sectorShift) + " is not a known layout");
    }
    headerSize_ = sectorSize_;
    if (GetU16(header_, 32) != kMiniSectorShift)
        Fail("the mini sector size is not 64 bytes");
    if (GetU32(header_, 56) != kMiniStreamCutoff)
        Fail("the mini stream cutoff is not 4096");
    if (fileSize_ < headerSize_)
        Fail("the file ends inside its 4096-byte header");

    const std::uint64_t afterHeader = fileSize_ - headerSize_;
    const std::uint64_t sectors = (afterHeader + sectorSize_ - 1) / sectorSize_;
    if (sectors > kMaxRegularSector)
        Fail("the file has too many sectors");
    sectorCount_ = static_cast<std::uint32_t>(sectors);

    fatSectorCount_ = GetU32(header_, 44);
    firstDirectorySector_ = GetU32(header_, 48);
    firstMiniFatSector_ = GetU32(header_, 60);
    miniFatSectorCount_ = GetU32(header_, 64);
    firstDifatSector_ = GetU32(header_, 68);
    difatSectorCount_ = GetU32(header_, 72);
    if (fatSectorCount_ == 0)
        Fail("the header lists no FAT sector");
    if (fatSectorCount_ > sectorCount_)
        Fail("the header lists " + std::to_string(fatSectorCount_) + " FAT sectors in a file of " +
             std::to_string(sectorCount_) + " sectors");
    if (miniFatSectorCount_ > sectorCount_)
        Fail("the mini FAT is larger than the file");
    if (difatSectorCount_ > sectorCount_)
        Fail("the DIFAT is larger than the file");
    claimed_.assign(sectorCount_, false);
}

void Reader::ReadFat() {
    std::vector<std::uint32_t> fatSectors;
    fatSectors.reserve(fatSectorCount_);
    for (std::size_t i = 0; i < kHeaderDifatCount && fatSectors.size() < fatSectorCount_; ++i)
        fatSectors.push_back(GetU32(header_, kHeaderDifatOffset + 4 * i));

    // FAT sector numbers beyond the header's 109 live in a chain of DIFAT sectors, each ending
    // with the number of the next.
    const std::size_t perDifatSector = sectorSize_ / 4 - 1;
    std::uint32_t difat = firstDifatSector_;
    while (fatSectors.size() < fatSectorCount_) {
        if (difat == kEndOfChain || difat == kFreeSector)
            Fail("the DIFAT ends after " + std::to_string(fatSectors.size()) + " of " +
                 std::to_string(fatSectorCount_) + " FAT sectors");
        Claim(difat, "the DIFAT");  // a sector claimed twice: the chain loops
        std::string_view sector = Sector(difat);
        if (sector.size() < sectorSize_)
            Fail("the file ends inside a DIFAT sector");
        for (std::size_t i = 0; i < perDifatSector && fatSectors.size() < fatSectorCount_; ++i)
            fatSectors.push_back(GetU32(sector, 4 * i));
        difat = GetU32(sector, 4 * perDifatSector);
    }

    const std::size_t perSector = sectorSize_ / 4;
    fat_.reserve(fatSectors.size() * perSector);
    for (std::uint32_t s : fatSectors) {
        Claim(s, "the FAT");
        std::string_view sector = Sector(s);
        for (std::size_t i = 0; i < perSector; ++i)
            fat_.push_back(4 * i + 4 <= sector.size() ? GetU32(sector, 4 * i) : kFreeSector);
    }
}

// The first size bytes of the chain that starts at start.
std::string Reader::ReadRegularChain(std::uint32_t start, std::uint64_t size,
                                     const std::string& what) {
    if (size > fileSize_)
        Fail(what + " claims " + std::to_string(size) + " bytes, more than the file's " +
             std::to_string(fileSize_));
    std::string out;
    out.reserve(static_cast<std::size_t>(size));
    std::uint32_t sector = start;
    while (out.size() < size) {
        if (sector == kEndOfChain || sector > kMaxRegularSector)
            ChainEndsEarly(what, out.size(), size);
        Claim(sector, what);
        std::string_view data = Sector(sector);
        std::size_t take = std::min<std::size_t>(sectorSize_, size - out.size());
        if (data.size() < take)
            Fail(what + " runs past the end of the file");
        out.append(data.substr(0, take));
        sector = NextSector(sector, what);
    }
    return out;
}

// A whole chain of full sectors, until its end (the directory and the mini FAT).
std::string Reader::ReadWholeChain(std::uint32_t start, const std::string& what) {
    std::string out;
    std::uint32_t sector = start;
    while (sector != kEndOfChain) {
        if (sector > kMaxRegularSector)
            Fail(what + " has a broken chain at " + SectorText(sector));
        Claim(sector, what);  // also ends a loop: a sector cannot be claimed twice
        std::string_view data = Sector(sector);
        out.append(data);
        out.append(sectorSize_ - data.size(), '\0');
        sector = NextSector(sector, what);
    }
    return out;
}

std::string Reader::ReadMiniChain(std::uint32_t start, std::uint64_t size,
                                  const std::string& what) {
    if (size > miniStream_.size())
        Fail(what + " claims " + std::to_string(size) + " bytes, more than the mini stream's " +
             std::to_string(miniStream_.size()));
    const std::size_t miniSectorCount = miniStream_.size() / kMiniSectorSize;
    std::string out;
    out.reserve(static_cast<std::size_t>(size));
    std::uint32_t sector = start;
    while (out.size() < size) {
        if (sector == kEndOfChain || sector > kMaxRegularSector)
            ChainEndsEarly(what, out.size(), size);
        if (sector >= miniSectorCount || sector >= miniFat_.size())
            Fail(what + " points to mini " + SectorText(sector) + ", past the mini stream");
        if (miniClaimed_[sector])
            Fail(what + " uses mini " + SectorText(sector) +
                 " that another chain already uses, or its chain loops");
        miniClaimed_[sector] = true;
        if (miniClaimLog_)
            miniClaimLog_->push_back(sector);
        std::size_t take = std::min<std::size_t>(kMiniSectorSize, size - out.size());
        out.append(miniStream_, static_cast<std::size_t>(sector) * kMiniSectorSize, take);
        sector = miniFat_[sector];
    }
    return out;
}

// A damaged chain marks its stream damaged instead of failing the whole file, as other readers
// read only the streams they need; the sectors it claimed are freed for the other streams.
void Reader::ReadStreamData(const RawEntry& raw, const std::string& what, Entry& entry) {
    std::vector<std::uint32_t> claimed, miniClaimed;
    claimLog_ = &claimed;
    miniClaimLog_ = &miniClaimed;
    try {
        // An empty stream has no sectors at all.
        if (raw.size >= kMiniStreamCutoff)
            entry.data = ReadRegularChain(raw.startSector, raw.size, what);
        else if (raw.size > 0)
            entry.data = ReadMiniChain(raw.startSector, raw.size, what);
    } catch (const SpreadsheetError& e) {
        for (std::uint32_t sector : claimed)
            claimed_[sector] = false;
        for (std::uint32_t sector : miniClaimed)
            miniClaimed_[sector] = false;
        entry.data.clear();
        entry.damage = e.what();
    }
    claimLog_ = nullptr;
    miniClaimLog_ = nullptr;
}

void Reader::ReadDirectory() {
    const std::string directory = ReadWholeChain(firstDirectorySector_, "the directory");
    const std::size_t count = directory.size() / kDirectoryEntrySize;
    if (count == 0)
        Fail("the directory is empty");
    entries_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view raw =
            std::string_view(directory).substr(i * kDirectoryEntrySize, kDirectoryEntrySize);
        RawEntry& e = entries_[i];
        e.type = static_cast<std::uint8_t>(raw[66]);
        if (e.type == kUnallocated)
            continue;
        const std::uint16_t nameBytes = GetU16(raw, 64);
        if (nameBytes < 2 || nameBytes > 64 || nameBytes % 2 != 0)
            Fail("directory entry " + std::to_string(i) + " has a name length of " +
                 std::to_string(nameBytes) + " bytes");
        for (std::size_t k = 0; k + 1 < nameBytes / 2u; ++k)
            e.name.push_back(static_cast<char16_t>(GetU16(raw, 2 * k)));
        e.left = GetU32(raw, 68);
        e.right = GetU32(raw, 72);
        e.child = GetU32(raw, 76);
        for (std::size_t k = 0; k < 16; ++k)
            e.clsid[k] = static_cast<std::uint8_t>(raw[80 + k]);
        e.stateBits = GetU32(raw, 96);
        e.creationTime = GetU64(raw, 100);
        e.modifiedTime = GetU64(raw, 108);
        e.startSector = GetU32(raw, 116);
        // Version 3 files may leave garbage in the size's high half.
        e.size = majorVersion_ == 3 ? GetU32(raw, 120) : GetU64(raw, 120);
    }
    if (entries_[0].type != kRootStorageObject)
        Fail("the first directory entry is not the root");
}

void Reader::BuildTree(Entry& root) {
    // The root entry doubles as the mini stream's header. Only streams under the cutoff live
    // in the mini stream: without them its chain and the mini FAT are never read, so a file
    // that declares an empty mini stream beside a stale mini FAT (or points either into
    // another chain) opens as xlrd and LibreOffice open it. A save lays out a fresh one.
    const RawEntry& rootRaw = entries_[0];
    const bool hasSmallStreams =
        std::any_of(entries_.begin() + 1, entries_.end(), [](const RawEntry& e) {
            return e.type == kStreamObject && e.size > 0 && e.size < kMiniStreamCutoff;
        });
    if (hasSmallStreams && rootRaw.size > 0) {
        miniStream_ = ReadRegularChain(rootRaw.startSector, rootRaw.size, "the mini stream");
        miniStream_.resize(miniStream_.size() / kMiniSectorSize * kMiniSectorSize +
                               (miniStream_.size() % kMiniSectorSize ? kMiniSectorSize : 0),
                           '\0');
        if (miniFatSectorCount_ > 0 ||
            (firstMiniFatSector_ != kEndOfChain && firstMiniFatSector_ != kFreeSector)) {
            std::string table = ReadWholeChain(firstMiniFatSector_, "the mini FAT");
            miniFat_.reserve(table.size() / 4);
            for (std::size_t i = 0; i + 4 <= table.size(); i += 4)
                miniFat_.push_back(GetU32(table, i));
        }
    }
    miniClaimed_.assign(miniStream_.size() / kMiniSectorSize, false);

    root.kind = Entry::Kind::Storage;
    root.name = util::Utf16ToUtf8(rootRaw.name);
    root.clsid = rootRaw.clsid;
    root.stateBits = rootRaw.stateBits;
    root.creationTime = rootRaw.creationTime;
    root.modifiedTime = rootRaw.modifiedTime;

    std::vector<bool> visited(entries_.size(), false);
    visited[0] = true;

    // Each storage's children form a binary tree through left and right siblings; walking it in
    // order lists them sorted. An explicit stack keeps a deep or degenerate tree off the call
    // stack.
    struct StorageWork {
        std::uint32_t firstChild;
        Entry* storage;
        std::size_t depth;
    };
    std::vector<StorageWork> work{{rootRaw.child, &root, 0}};
    while (!work.empty()) {
        StorageWork job = work.back();
        work.pop_back();
        if (job.depth > kMaxStorageDepth)
            Fail("storages are nested too deeply");
        const std::vector<std::uint32_t> ordered = ChildrenInOrder(job.firstChild, visited);
        job.storage->children.reserve(ordered.size());
        for (std::uint32_t id : ordered) {
            const RawEntry& raw = entries_[id];
            Entry entry;
            entry.name = util::Utf16ToUtf8(raw.name);
            entry.clsid = raw.clsid;
            entry.stateBits = raw.stateBits;
            entry.creationTime = raw.creationTime;
            entry.modifiedTime = raw.modifiedTime;
            const std::string what = "stream \"" + entry.name + "\"";
            if (raw.type == kStorageObject) {
                entry.kind = Entry::Kind::Storage;
            } else if (raw.type == kStreamObject) {
                entry.kind = Entry::Kind::Stream;
                ReadStreamData(raw, what, entry);
            } else {
                Fail("directory entry " + std::to_string(id) + " has object type " +
                     std::to_string(raw.type));
            }
            job.storage->children.push_back(std::move(entry));
        }
        // Storages are filled after their parent's vector stopped growing, so pointers hold.
        for (std::size_t i = 0; i < ordered.size(); ++i) {
            const RawEntry& raw = entries_[ordered[i]];
            if (raw.type == kStorageObject && raw.child != kNoStream)
                work.push_back({raw.child, &job.storage->children[i], job.depth + 1});
        }
    }
}

std::vector<std::uint32_t> Reader::ChildrenInOrder(std::uint32_t firstChild,
                                                   std::vector<bool>& visited) const {
    std::vector<std::uint32_t> stack;
    std::uint32_t node = firstChild;
    std::vector<std::uint32_t> ordered;
    while (node != kNoStream || !stack.empty()) {
        while (node != kNoStream) {
            if (node >= entries_.size())
                Fail("a directory link points to entry " + std::to_string(node) +
                     ", past the directory's " + std::to_string(entries_.size()) + " entries");
            if (visited[node])
                Fail("directory entry " + std::to_string(node) +
                     " is reached twice: the directory tree has a cycle");
            visited[node] = true;
            stack.push_back(node);
            node = entries_[node].left;
        }
        std::uint32_t current = stack.back();
        stack.pop_back();
        ordered.push_back(current);
        node = entries_[current].right;
    }
    return ordered;
}

std::vector<std::uint32_t> Reader::LocateRootStream(std::string_view name, std::uint64_t& size) {
    ReadHeader();
    ReadFat();
    ReadDirectory();
    std::vector<bool> visited(entries_.size(), false);
    visited[0] = true;
    for (std::uint32_t id : ChildrenInOrder(entries_[0].child, visited)) {
        const RawEntry& raw = entries_[id];
        if (raw.type != kStreamObject ||
            !util::EqualsIgnoringAsciiCase(util::Utf16ToUtf8(raw.name), name))
            continue;
        if (raw.size < kMiniStreamCutoff)
            return {};
        const std::string what = "stream \"" + util::Utf16ToUtf8(raw.name) + "\"";
        if (raw.size > fileSize_)
            Fail(what + " claims " + std::to_string(raw.size) + " bytes, more than the file's " +
                 std::to_string(fileSize_));
        std::vector<std::uint32_t> sectors;
        sectors.reserve(static_cast<std::size_t>((raw.size + sectorSize_ - 1) / sectorSize_));
        std::uint32_t sector = raw.startSector;
        for (std::uint64_t read = 0; read < raw.size; read += sectorSize_) {
            if (sector == kEndOfChain || sector > kMaxRegularSector)
                ChainEndsEarly(what, static_cast<std::size_t>(read), raw.size);
            Claim(sector, what);
            sectors.push_back(sector);
            sector = NextSector(sector, what);
        }
        // The last sector may be cut short by the file's end: the stream's data must be there.
        const std::uint64_t lastEnd = headerSize_ + std::uint64_t{sectors.back()} * sectorSize_ +
                                      (raw.size - 1) % sectorSize_ + 1;
        if (lastEnd > fileSize_)
            Fail(what + " runs past the end of the file");
        size = raw.size;
        return sectors;
    }
    return {};
}

ParsedFile Reader::Read() {
    ReadHeader();
    ReadFat();
    ReadDirectory();
    ParsedFile parsed;
    parsed.majorVersion = majorVersion_;
    BuildTree(parsed.root);
    return parsed;
}

}  // namespace

StreamInFile::StreamInFile(std::shared_ptr<util::RandomAccessFile> file,
                           std::vector<std::uint32_t> sectors, std::size_t sectorSize,
                           std::uint64_t size)
    : file_(std::move(file)), sectors_(std::move(sectors)), sectorSize_(sectorSize), size_(size) {}

void StreamInFile::Read(std::uint64_t offset, std::size_t n, std::string& out) const {
    if (offset > size_ || n > size_ - offset)
        Fail("a read of " + std::to_string(n) + " bytes at " + std::to_string(offset) +
             " runs past the stream's " + std::to_string(size_) + " bytes");
    out.resize(n);
    std::size_t done = 0;
    while (done < n) {
        // A run of consecutive sectors is one read.
        const std::uint64_t at = offset + done;
        std::size_t index = static_cast<std::size_t>(at / sectorSize_);
        const std::size_t within = static_cast<std::size_t>(at % sectorSize_);
        std::size_t take = std::min(sectorSize_ - within, n - done);
        while (done + take < n && index + 1 < sectors_.size() &&
               sectors_[index + 1] == sectors_[index] + 1) {
            ++index;
            take = std::min(take + sectorSize_, n - done);
        }
        const std::size_t first = static_cast<std::size_t>(at / sectorSize_);
        const std::uint64_t fileOffset =
            sectorSize_ + std::uint64_t{sectors_[first]} * sectorSize_ + within;
        std::size_t got = 0;
        try {
            got = file_->ReadAt(fileOffset, out.data() + done, take);
        } catch (const util::IoError& e) {
            Fail(e.what());
        }
        if (got != take)
            Fail("the file ends inside a stream (it was cut short since it was opened)");
        done += take;
    }
}

std::unique_ptr<StreamInFile> OpenRootStreamInFile(std::shared_ptr<util::RandomAccessFile> file,
                                                   std::string_view name) {
    Reader reader(*file);
    std::uint64_t size = 0;
    std::vector<std::uint32_t> sectors = reader.LocateRootStream(name, size);
    if (sectors.empty())
        return nullptr;
    return std::make_unique<StreamInFile>(std::move(file), std::move(sectors), reader.sectorSize(),
                                          size);
}

CompoundFile CompoundFile::Parse(std::string_view bytes) {
    Reader reader(bytes);
    ParsedFile parsed = reader.Read();
    CompoundFile file;
    file.root_ = std::move(parsed.root);
    file.majorVersion_ = parsed.majorVersion;
    return file;
}

}  // namespace spreadsheet::cfb
