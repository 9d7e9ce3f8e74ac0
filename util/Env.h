#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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
    // Which file it is and when it last changed, to tell whether another program replaced or
    // rewrote it; the owner and the number of names it has.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedNs = 0;  // nanoseconds since 1970
    std::uint64_t links = 1;
    unsigned owner = 0;
    unsigned group = 0;
};

// The file a workbook was read from, as the file system knew it then.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const FileInfo& info);

// An advisory lock on a file; destroying it releases the lock.
class FileLock {
  public:
    virtual ~FileLock() = default;
    // The locked file, to tell whether it is still the one its path names; 0 when unknown.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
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

// A file read at any offset, a piece at a time: a large workbook is read as far as it is used,
// never held whole.
class RandomAccessFile {
  public:
    virtual ~RandomAccessFile() = default;
    // The file's size when it was opened.
    virtual std::uint64_t Size() const = 0;
    // Up to size bytes from offset into buffer; fewer only at the end of the file. Throws
    // IoError.
    virtual std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) = 0;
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
    // The file, to be read at any offset; throws IoError when it can't be opened. The default
    // reads the whole file (up to maxBytes) and serves the pieces from memory.
    virtual std::unique_ptr<RandomAccessFile> NewRandomAccessFile(const std::string& path,
                                                                  std::uint64_t maxBytes);
    // The listing of folder (a path that may end in "/"); null when the folder can't be listed:
    // missing, not a folder, or access refused.
    virtual std::unique_ptr<DirectoryListing> ListDirectory(const std::string& folder) = 0;
    // Creates a new file; fails when the path exists already.
    virtual std::unique_ptr<WritableFile> NewWritableFile(const std::string& path,
                                                          unsigned mode) = 0;
    virtual void Rename(const std::string& from, const std::string& to) = 0;
    virtual void RemoveFile(const std::string& path) = 0;
    virtual void SyncDirectory(const std::string& directory) = 0;

    // What the symbolic link at path holds; nullopt when path is no link (or does not exist).
    virtual std::optional<std::string> ReadLink(const std::string& path);
    // Why this user may not write the existing file at path (permission bits, ACL, read-only
    // mount, immutable file); empty when they may.
    virtual std::string WriteRefusal(const std::string& path);
    // True when this user may create and rename files in folder.
    virtual bool MayCreateIn(const std::string& folder);
    // Gives the file `to` the owner, group, ACL, extended attributes and permission bits of
    // `from`; throws IoError when it cannot carry one of them.
    virtual void CopyAttributes(const std::string& from, const std::string& to);
    // The existing file at path emptied, to be written again in place (same inode, so its
    // other names, owner and attributes stay).
    virtual std::unique_ptr<WritableFile> OverwriteFile(const std::string& path);
    // Creates folder and the folders above it that are missing, for this user only.
    virtual void CreateFolders(const std::string& folder);
    // The user's cache folder for this program; empty when there is none.
    virtual std::string CacheFolder();
    // An exclusive advisory lock on the existing file at path, taken without waiting; null
    // while another holds it. The lock is on the file the path names when it is taken: a file
    // later renamed over that path is not locked.
    virtual std::unique_ptr<FileLock> TryLockFile(const std::string& path);
};

// The file a path names once every symbolic link on the way to it is followed: a chain of
// links, links relative to their own folder. A link that leads nowhere fails with IoError
// naming the link and where it leads, as does a loop. A path that is no link comes back as it
// is, whether it exists or not.
std::string ResolveLinks(Env& env, const std::string& path);

// The folder part of a path ("." when it has none).
std::string DirectoryOf(const std::string& path);

}  // namespace util
