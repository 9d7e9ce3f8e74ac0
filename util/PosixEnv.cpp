#include "util/Env.h"

#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "util/RandomAccessFiles.h"
#include "util/Tr.h"

// The file system as this program sees it on Linux: POSIX calls, with ACLs through libacl and
// extended attributes carried to a saved file.
namespace util {

namespace {

// message names the path as %1 and the system's reason as %2.
[[noreturn]] void ThrowErrno(TrText message, const std::string& path, int error) {
    throw IoError(message.Arg(path).Arg(std::strerror(error)));
}

class PosixWritableFile : public WritableFile {
  public:
    PosixWritableFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~PosixWritableFile() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    void Append(std::string_view data) override {
        while (!data.empty()) {
            ssize_t n = ::write(fd_, data.data(), data.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                ThrowErrno(Tr("util", "cannot write \"%1\": %2"), path_, errno);
            }
            data.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    void Sync() override {
        if (::fsync(fd_) != 0)
            ThrowErrno(Tr("util", "cannot flush \"%1\": %2"), path_, errno);
    }
    void Close() override {
        int fd = fd_;
        fd_ = -1;
        if (fd >= 0 && ::close(fd) != 0)
            ThrowErrno(Tr("util", "cannot close \"%1\": %2"), path_, errno);
    }

  private:
    std::string path_;
    int fd_;
};

class PosixSequentialFile : public SequentialFile {
  public:
    PosixSequentialFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~PosixSequentialFile() override { ::close(fd_); }
    PosixSequentialFile(const PosixSequentialFile&) = delete;
    PosixSequentialFile& operator=(const PosixSequentialFile&) = delete;

    std::size_t Read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, size);
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR)
                ThrowErrno(Tr("util", "cannot read \"%1\": %2"), path_, errno);
        }
    }

  private:
    std::string path_;
    int fd_;
};

// readdir gives the entry's type from the directory itself on most file systems, so listing
// needs no stat per entry; only links and file systems that leave the type unknown cost one.
class PosixDirectoryListing : public DirectoryListing {
  public:
    explicit PosixDirectoryListing(DIR* dir) : dir_(dir) {}
    ~PosixDirectoryListing() override { ::closedir(dir_); }
    PosixDirectoryListing(const PosixDirectoryListing&) = delete;
    PosixDirectoryListing& operator=(const PosixDirectoryListing&) = delete;

    bool Next(DirectoryEntry& entry) override {
        for (;;) {
            const dirent* d = ::readdir(dir_);
            if (d == nullptr)
                return false;
            if (!TypeAttributes(*d, entry.attributes))
                continue;  // gone meanwhile, or a link that leads nowhere
            entry.name = std::string_view(d->d_name);
            return true;
        }
    }

  private:
    bool TypeAttributes(const dirent& d, unsigned& attributes) {
        unsigned char type = d.d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir_), d.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return false;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
        if (type == DT_DIR) {
            attributes = kAttributeFolder;
            return true;
        }
        if (type == DT_LNK) {
            // A link counts as what it leads to, so a link to a workbook is found; a link to a
            // folder is a folder that is never descended into.
            struct stat st {};
            if (::fstatat(::dirfd(dir_), d.d_name, &st, 0) != 0)
                return false;
            attributes = kAttributeLink | (S_ISDIR(st.st_mode) ? kAttributeFolder : 0u);
            return true;
        }
        attributes = 0;
        return true;
    }

    DIR* dir_;
};

class PosixFileLock : public FileLock {
  public:
    explicit PosixFileLock(int fd) : fd_(fd) {}
    ~PosixFileLock() override { ::close(fd_); }
    PosixFileLock(const PosixFileLock&) = delete;
    PosixFileLock& operator=(const PosixFileLock&) = delete;

  private:
    int fd_;
};

class PosixEnv : public Env {
  public:
    FileInfo Stat(const std::string& path) override {
        FileInfo info;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return info;
        info.exists = true;
        info.isDirectory = S_ISDIR(st.st_mode);
        info.isRegular = S_ISREG(st.st_mode);
        info.size = static_cast<std::uint64_t>(st.st_size);
        info.mode = st.st_mode & 07777;
        info.device = static_cast<std::uint64_t>(st.st_dev);
        info.inode = static_cast<std::uint64_t>(st.st_ino);
        info.modifiedNs =
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        info.links = static_cast<std::uint64_t>(st.st_nlink);
        info.owner = st.st_uid;
        info.group = st.st_gid;
        return info;
    }

    std::string ReadFile(const std::string& path, std::uint64_t maxBytes) override {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            ThrowErrno(Tr("util", "cannot open \"%1\": %2"), path, errno);
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            int e = errno;
            ::close(fd);
            ThrowErrno(Tr("util", "cannot read \"%1\": %2"), path, e);
        }
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            throw IoError(Tr("util", "\"%1\" is a folder, not a file").Arg(path));
        }
        if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
            ::close(fd);
            throw IoError(Tr("util", "\"%1\" is larger than %2 bytes").Arg(path).Arg(maxBytes));
        }
        std::string data;
        data.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                int e = errno;
                ::close(fd);
                ThrowErrno(Tr("util", "cannot read \"%1\": %2"), path, e);
            }
            if (n == 0)
                break;  // the file shrank while we read it
            done += static_cast<std::size_t>(n);
        }
        data.resize(done);
        ::close(fd);
        return data;
    }

    std::unique_ptr<SequentialFile> NewSequentialFile(const std::string& path) override {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            ThrowErrno(Tr("util", "cannot open \"%1\": %2"), path, errno);
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            ThrowErrno(Tr("util", "cannot read \"%1\": %2"), path, EISDIR);
        }
        return std::make_unique<PosixSequentialFile>(path, fd);
    }

    std::unique_ptr<RandomAccessFile> NewRandomAccessFile(const std::string& path,
                                                          std::uint64_t maxBytes) override {
        return OpenPosixRandomAccessFile(path, maxBytes);
    }

    std::unique_ptr<DirectoryListing> ListDirectory(const std::string& folder) override {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            return nullptr;
        return std::make_unique<PosixDirectoryListing>(dir);
    }

    std::unique_ptr<WritableFile> NewWritableFile(const std::string& path, unsigned mode) override {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0)
            ThrowErrno(Tr("util", "cannot create \"%1\": %2"), path, errno);
        // The umask may have narrowed the bits; the new file keeps the old file's.
        ::fchmod(fd, mode);
        return std::make_unique<PosixWritableFile>(path, fd);
    }

    void Rename(const std::string& from, const std::string& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0)
            ThrowErrno(Tr("util", "cannot rename \"%1\": %2"), from, errno);
    }

    void RemoveFile(const std::string& path) override {
        if (::unlink(path.c_str()) != 0)
            ThrowErrno(Tr("util", "cannot remove \"%1\": %2"), path, errno);
    }

    void SyncDirectory(const std::string& directory) override {
        int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            ThrowErrno(Tr("util", "cannot open folder \"%1\": %2"), directory, errno);
        int rc = ::fsync(fd);
        int e = errno;
        ::close(fd);
        if (rc != 0 && e != EINVAL)
            ThrowErrno(Tr("util", "cannot flush folder \"%1\": %2"), directory, e);
    }

    std::optional<std::string> ReadLink(const std::string& path) override {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                return std::nullopt;
            ThrowErrno(Tr("util", "cannot read \"%1\": %2"), path, errno);
        }
        if (!S_ISLNK(st.st_mode))
            return std::nullopt;
        // A link's size is its length, but it may change between the two calls: grow and retry.
        std::size_t size = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256;
        for (;;) {
            std::string target(size, '\0');
            const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
            if (n < 0)
                ThrowErrno(Tr("util", "cannot read the symbolic link \"%1\": %2"), path, errno);
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                return target;
            }
            if (size >= kLongestLink)
                ThrowErrno(Tr("util", "cannot read the symbolic link \"%1\": %2"), path,
                           ENAMETOOLONG);
            size *= 2;
        }
    }

    std::string WriteRefusal(const std::string& path) override {
        // The kernel's own answer covers the permission bits, ACLs, read-only mounts and
        // immutable files alike.
        if (::access(path.c_str(), W_OK) == 0)
            return {};
        const int error = errno;
        switch (error) {
            case EROFS:
                return Tr("util", "\"%1\" is on a file system mounted read-only").Arg(path);
            case EPERM:
                if (IsImmutable(path))
                    return Tr("util", "\"%1\" is marked immutable").Arg(path);
                break;
            case EACCES:
                return Tr("util",
                          "\"%1\" is read-only: its permissions or its ACL do not let this "
                          "user write it")
                    .Arg(path);
            default:
                break;
        }
        return Tr("util", "\"%1\" may not be written: %2").Arg(path).Arg(std::strerror(error));
    }

    bool MayCreateIn(const std::string& folder) override {
        return ::access(folder.c_str(), W_OK | X_OK) == 0;
    }

    void CopyAttributes(const std::string& from, const std::string& to) override {
        struct stat st {};
        if (::stat(from.c_str(), &st) != 0)
            ThrowErrno(Tr("util", "cannot read \"%1\": %2"), from, errno);
        if (::chown(to.c_str(), st.st_uid, st.st_gid) != 0)
            ThrowErrno(Tr("util",
                          "cannot give \"%1\" the owner and group of the file it "
                          "replaces: %2"),
                       to, errno);
        // Extended attributes first, the ACL and the permission bits last: setting the ACL
        // gives the group bits their meaning, and chown cleared the set-id bits.
        CopyExtendedAttributes(from, to);
        if (acl_t acl = ::acl_get_file(from.c_str(), ACL_TYPE_ACCESS)) {
            const int rc = ::acl_set_file(to.c_str(), ACL_TYPE_ACCESS, acl);
            const int error = errno;
            ::acl_free(acl);
            if (rc != 0 && error != ENOTSUP)
                ThrowErrno(Tr("util", "cannot give \"%1\" the ACL of the file it replaces: %2"), to,
                           error);
        } else if (errno != ENOTSUP) {
            ThrowErrno(Tr("util", "cannot read the ACL of \"%1\": %2"), from, errno);
        }
        if (::chmod(to.c_str(), st.st_mode & 07777) != 0)
            ThrowErrno(Tr("util", "cannot set the permissions of \"%1\": %2"), to, errno);
    }

    std::unique_ptr<WritableFile> OverwriteFile(const std::string& path) override {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            ThrowErrno(Tr("util", "cannot open \"%1\" for writing: %2"), path, errno);
        return std::make_unique<PosixWritableFile>(path, fd);
    }

    void CreateFolders(const std::string& folder) override {
        for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
            const std::string part = folder.substr(0, slash);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                ThrowErrno(Tr("util", "cannot create folder \"%1\": %2"), part, errno);
            if (slash == std::string::npos)
                return;
        }
    }

    std::string CacheFolder() override {
        if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
            return std::string(cache) + "/excelmerge";
        std::string home;
        if (const char* h = std::getenv("HOME"); h && h[0] == '/')
            home = h;
        else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0])
            home = pw->pw_dir;
        if (home.empty())
            return {};
        return home + "/.cache/excelmerge";
    }

    std::unique_ptr<FileLock> TryLockFile(const std::string& path) override {
        // Write access where granted, as a lock emulated over NFS wants it; never blocking on
        // a FIFO that took the file's place since it was looked at.
        constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        int fd = ::open(path.c_str(), O_RDWR | kFlags);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            fd = ::open(path.c_str(), O_RDONLY | kFlags);
        if (fd < 0)
            ThrowErrno(Tr("util", "cannot open \"%1\": %2"), path, errno);
        auto lock = std::make_unique<PosixFileLock>(fd);
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            if (errno == EWOULDBLOCK)
                return nullptr;
            ThrowErrno(Tr("util", "cannot lock \"%1\": %2"), path, errno);
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            lock->device = static_cast<std::uint64_t>(st.st_dev);
            lock->inode = static_cast<std::uint64_t>(st.st_ino);
        }
        return lock;
    }

  private:
    static constexpr std::size_t kLongestLink = 1 << 16;

    static bool IsImmutable(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        const bool immutable =
            ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL) != 0;
        ::close(fd);
        return immutable;
    }

    // Every extended attribute but the ACL's own, which CopyAttributes sets through libacl.
    static void CopyExtendedAttributes(const std::string& from, const std::string& to) {
        ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP)
                return;
            ThrowErrno(Tr("util", "cannot read the extended attributes of \"%1\": %2"), from,
                       errno);
        }
        std::vector<char> names(static_cast<std::size_t>(size) + 1);
        size = ::listxattr(from.c_str(), names.data(), names.size() - 1);
        if (size < 0)
            ThrowErrno(Tr("util", "cannot read the extended attributes of \"%1\": %2"), from,
                       errno);
        names.resize(static_cast<std::size_t>(size));
        std::string value;
        for (std::size_t at = 0; at < names.size();) {
            const std::string name(names.data() + at);
            at += name.size() + 1;
            if (name.empty() || name.starts_with("system.posix_acl_"))
                continue;
            ssize_t length = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
            if (length >= 0) {
                value.resize(static_cast<std::size_t>(length));
                length = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
            }
            if (length < 0)
                ThrowErrno(Tr("util", "cannot read the extended attributes of \"%1\": %2"), from,
                           errno);
            value.resize(static_cast<std::size_t>(length));
            if (::setxattr(to.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
                throw IoError(Tr("util",
                                 "cannot give \"%1\" the extended attribute %2 of the "
                                 "file it replaces: %3")
                                  .Arg(to)
                                  .Arg(name)
                                  .Arg(std::strerror(errno)));
        }
    }
};

}  // namespace

Env& Env::Default() {
    static PosixEnv env;
    return env;
}

}  // namespace util
