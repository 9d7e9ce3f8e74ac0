#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace util {

// A failed file operation; the text names the file and the system's reason.
class IoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct FileInfo {
    bool exists = false;
    bool isDirectory = false;
    bool isRegular = false;
    std::uint64_t size = 0;
    unsigned mode = 0;  // permission bits
};

// A file being written. Every operation throws IoError on failure.
class WritableFile {
  public:
    virtual ~WritableFile() = default;
    virtual void Append(std::string_view data) = 0;
    virtual void Sync() = 0;  // flush to the disk
    virtual void Close() = 0;
};

// A file read from its start, a piece at a time.
class SequentialFile {
  public:
    virtual ~SequentialFile() = default;
    // Up to size bytes into buffer; 0 at the end of the file. Throws IoError.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// What kind of entry a folder listing gives. The folder bit has the value the folder search
// tests for; a link carries the folder bit too when it leads to a folder.
enum EntryAttribute : unsigned {
    kAttributeFolder = 16,
    kAttributeLink = 1024,
};

// One entry of a folder listing. The name is valid until the listing moves on.
struct DirectoryEntry {
    std::string_view name;
    unsigned attributes = 0;  // EntryAttribute bits
};

// The entries of one folder in the file system's order, "." and ".." included. Destroying the
// listing closes it.
class DirectoryListing {
  public:
    virtual ~DirectoryListing() = default;
    // Fills entry with the next entry; false at the end of the listing (also when the file
    // system fails part-way).
    virtual bool Next(DirectoryEntry& entry) = 0;
};

// The seam through which the program touches the file system, so tests can use files held in
// memory or inject failures.
class Env {
  public:
    virtual ~Env() = default;
    static Env& Default();

    virtual FileInfo Stat(const std::string& path) = 0;
    // The whole file; fails when it is larger than maxBytes.
    virtual std::string ReadFile(const std::string& path, std::uint64_t maxBytes) = 0;
    // The file, to be read from its start; throws IoError when it can't be opened.
    virtual std::unique_ptr<SequentialFile> NewSequentialFile(const std::string& path) = 0;
    // The listing of folder (a path that may end in "/"); null when the folder can't be listed:
    // missing, not a folder, or access refused.
    virtual std::unique_ptr<DirectoryListing> ListDirectory(const std::string& folder) = 0;
    // Creates a new file; fails when the path exists already.
    virtual std::unique_ptr<WritableFile> NewWritableFile(const std::string& path,
                                                          unsigned mode) = 0;
    virtual void Rename(const std::string& from, const std::string& to) = 0;
    virtual void RemoveFile(const std::string& path) = 0;
    virtual void SyncDirectory(const std::string& directory) = 0;
};

// Replaces the file at path with data so that an interruption leaves the old file whole:
// writes a new file beside it, flushes it, renames it over the old one and flushes the folder.
// The new file keeps the old one's permission bits. On failure no temporary file is left.
void WriteFileAtomically(Env& env, const std::string& path, std::string_view data);

// The folder part of a path ("." when it has none).
std::string DirectoryOf(const std::string& path);

}  // namespace util
