#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "spreadsheet/zip/PartDeflater.h"

struct zip;
struct zip_file;
struct zip_source;
struct zip_error;

namespace util {
class RandomAccessFile;
}

namespace spreadsheet::zip {

// A part's new contents: its text, or the text already compressed as it was made.
using PartContents = std::variant<std::string, DeflatedPart>;
// The parts a save replaces or adds (contents) or removes (nothing), by entry name.
using PackageChanges = std::map<std::string, std::optional<PartContents>>;

// The zip container of an Office Open XML package, read from memory through libzip, Debian's
// well-kept zip library, which checks the archive's consistency as it opens it. A save copies
// every entry that was not replaced as its original bytes (ZipCopy), so the parts a run did
// not touch leave the save exactly as they came; libzip writes the archives that copy does not
// handle (zip64).
class ZipPackage {
  public:
    // Everything the package's entries may decompress to, together. A real workbook of a
    // million rows stays well below it; a zip bomb declares more and is refused at open.
    static constexpr std::uint64_t kMaxTotalUncompressedBytes = 1ull << 30;
    static constexpr std::uint64_t kMaxEntries = 65535;

    // Opens the archive and checks its directory (sizes, encryption, the total size cap).
    // Throws SpreadsheetError naming `label` and the reason.
    ZipPackage(std::string label, std::string bytes);
    // The same over a file read where the archive is used, never held whole until a save asks
    // for its bytes: a source of hundreds of megabytes costs what is read of it.
    ZipPackage(std::string label, std::unique_ptr<util::RandomAccessFile> file);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // The archive's bytes (read whole at the first call when the package reads from a file).
    const std::string& bytes() const;

    // The entry's exact name for an OPC part name (without its leading '/', matched without
    // regard to letter case), or nothing.
    std::optional<std::string> Find(std::string_view partName) const;
    bool Has(std::string_view partName) const { return Find(partName).has_value(); }
    // Every entry's name, in the archive's order.
    std::vector<std::string> EntryNames() const {
        std::vector<std::string> names;
        for (const Entry& e : entries_)
            names.push_back(e.name);
        return names;
    }

    // The decompressed contents of a part; throws when it is missing or damaged, or when it
    // decompresses to more than its directory entry declared.
    std::string Read(std::string_view partName) const;

    // A part's decompressed contents a piece at a time, with the same checks as Read. It must
    // not outlive its package.
    class EntryStream {
      public:
        ~EntryStream();
        EntryStream(const EntryStream&) = delete;
        EntryStream& operator=(const EntryStream&) = delete;
        // Appends up to `size` more bytes to out; false once the part has ended (and was whole).
        bool ReadMore(std::string& out, std::size_t size);
        // The size the directory declares.
        std::uint64_t declaredSize() const { return declared_; }

      private:
        friend class ZipPackage;
        // A deflated entry of a megabyte and more is read raw and inflated with igzip; the
        // rest through libzip.
        struct Inflater;
        EntryStream(const ZipPackage& package, std::string name, ::zip_file* file,
                    std::uint64_t declared, std::unique_ptr<Inflater> inflater);
        // Appends up to `size` inflated bytes; false once the deflated data has ended.
        bool Inflate(std::string& out, std::size_t size);
        // Counts n more bytes against the declared size; false (checked whole) when n is 0.
        bool Counted(std::uint64_t n);
        [[noreturn]] void Damaged(const std::string& reason) const;
        const ZipPackage& package_;
        std::string name_;
        ::zip_file* file_;
        std::uint64_t declared_;
        std::uint64_t done_ = 0;
        std::unique_ptr<Inflater> inflater_;
    };
    std::unique_ptr<EntryStream> OpenStream(std::string_view partName) const;
    // The size a part's directory entry declares, or nothing when the package has no such part.
    std::optional<std::uint64_t> DeclaredSize(std::string_view partName) const;

    // A new archive: these parts replaced or added (a value) or removed (nothing), every other
    // entry copied as it was.
    std::string Rewrite(const PackageChanges& changes) const;

  private:
    // libzip's writer, for the archives the direct copy does not handle (zip64, several disks,
    // a directory that does not match the entries).
    std::string RewriteWithLibzip(const PackageChanges& changes) const;

    struct Entry {
        std::string name;
        std::uint64_t size = 0;
    };
    [[noreturn]] void Fail(const std::string& reason) const;
    void OpenArchive(::zip_source* source, ::zip_error* error);
    const Entry& EntryOf(const std::string& name) const;

    std::string label_;
    // libzip reads from it in place: it never moves. Empty until asked for when `file_` is set.
    mutable std::string bytes_;
    std::unique_ptr<util::RandomAccessFile> file_;
    struct FileSource;
    std::unique_ptr<FileSource> fileSource_;  // what libzip's reads from file_ keep
    struct zip* archive_ = nullptr;
    std::vector<Entry> entries_;
};

}  // namespace spreadsheet::zip
