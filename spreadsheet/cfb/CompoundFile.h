#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace util {
class RandomAccessFile;
}

namespace spreadsheet::cfb {

// True when bytes start with the 8-byte signature of an OLE2 compound file.
bool LooksLikeCompoundFile(std::string_view bytes);

// One storage or stream of a compound file. Names are UTF-8.
struct Entry {
    enum class Kind : std::uint8_t { Storage, Stream };

    Kind kind = Kind::Stream;
    std::string name;
    std::array<std::uint8_t, 16> clsid{};  // storages only; zero for streams
    std::uint32_t stateBits = 0;
    std::uint64_t creationTime = 0;  // FILETIME, as stored
    std::uint64_t modifiedTime = 0;
    std::string data;  // streams only
    // Streams only: why its sectors could not be read (data is then empty). Readers use only
    // the streams they know, so a damaged other stream does not stop the file from opening;
    // a save cannot keep it and refuses.
    std::string damage;
    std::vector<Entry> children;  // storages only, in the order the file lists them
};

// A compound file read wholly into memory: a tree of storages and streams with their names,
// CLSIDs, state bits and times. Parsing checks every sector number, chain and size against the
// data, so a damaged or hostile file throws SpreadsheetError with the reason.
class CompoundFile {
  public:
    static CompoundFile Parse(std::string_view bytes);

    // A stream in the root storage; names match without regard to letter case.
    bool HasStream(std::string_view name) const;
    // Throws SpreadsheetError when absent or damaged.
    std::string ReadStream(std::string_view name) const;

    // The same tree with some root streams replaced (or added); every other stream and storage
    // is copied as it was (CLSIDs, state bits and times kept). Throws SpreadsheetError when a
    // stream that would be copied is damaged.
    std::string Serialize(const std::map<std::string, std::string>& replacedRootStreams) const;
    // The same, taking the replacements over: the largest one's own buffer becomes the file's
    // (its sectors first, behind the header), so a saved workbook of many megabytes is not
    // copied into a second buffer of its size. The result is a file as valid as the other's.
    std::string Serialize(std::map<std::string, std::string>&& replacedRootStreams) const;

    const Entry& root() const { return root_; }
    Entry& root() { return root_; }
    // 3 (512-byte sectors) or 4 (4096-byte sectors): the version the file was read in and
    // Serialize writes.
    int majorVersion() const { return majorVersion_; }
    void setMajorVersion(int version);  // 3 or 4; anything else throws SpreadsheetError

  private:
    const Entry* FindRootStream(std::string_view name) const;
    // `reusable`, when given, is one of the replacements whose buffer the file may take.
    std::string SerializeWith(const std::map<std::string, std::string>& replacedRootStreams,
                              std::string* reusable) const;

    Entry root_;
    int majorVersion_ = 3;
};

// One stream of a compound file read where it is asked for, through the file's random access:
// a workbook too large to read whole costs what is read of it.
class StreamInFile {
  public:
    StreamInFile(std::shared_ptr<util::RandomAccessFile> file, std::vector<std::uint32_t> sectors,
                 std::size_t sectorSize, std::uint64_t size);
    std::uint64_t size() const { return size_; }
    // The n bytes at offset into out; throws SpreadsheetError when they run past the stream or
    // the file fails or ends early.
    void Read(std::uint64_t offset, std::size_t n, std::string& out) const;
    util::RandomAccessFile& file() const { return *file_; }

  private:
    std::shared_ptr<util::RandomAccessFile> file_;
    std::vector<std::uint32_t> sectors_;  // the stream's chain, checked
    std::size_t sectorSize_;              // also the header's size
    std::uint64_t size_;
};

// The root stream `name` (letter case aside) of the compound file in `file`, its chain checked
// as Parse checks it; null when the root holds no such stream or a stream under 4096 bytes (it
// lives in the mini stream: such a file is small enough to read whole). Throws SpreadsheetError
// when the header, the FAT, the directory or the stream's chain is damaged.
std::unique_ptr<StreamInFile> OpenRootStreamInFile(std::shared_ptr<util::RandomAccessFile> file,
                                                   std::string_view name);

}  // namespace spreadsheet::cfb
