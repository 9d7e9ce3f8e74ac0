#include "util/Env.h"
#include "util/RandomAccessFiles.h"
#include "util/Tr.h"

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

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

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

// A name beside `path` that no other save picks: this process's id, a count and a random part,
// each of fixed width, so every such name is as long as the next.
std::string TemporaryName(const std::string& path, const char* suffix) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    char unique[32];
    std::snprintf(unique, sizeof unique, ".~%08x-%08x-%08x", static_cast<unsigned>(::getpid()),
                  counter++, static_cast<unsigned>(rd()));
    return path + unique + suffix;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Refuses the save when the file is not the one that was opened: replaced, rewritten, removed.
void CheckStillOpened(const OpenedFile* opened, const FileInfo& now) {
    if (opened == nullptr || !opened->existed)
        return;
    if (!now.exists || IdentityOf(now) != opened->identity)
        throw IoError(Tr("util", "the target was changed on disk since it was opened (\"%1\")")
                          .Arg(opened->path));
}

void CopyFileContent(Env& env, const std::string& from, WritableFile& to) {
    std::unique_ptr<SequentialFile> in = env.NewSequentialFile(from);
    std::string buffer(std::size_t{1} << 16, '\0');
    for (;;) {
        const std::size_t n = in->Read(buffer.data(), buffer.size());
        if (n == 0)
            return;
        to.Append(std::string_view(buffer.data(), n));
    }
}

void RemoveQuietly(Env& env, const std::string& path) {
    try {
        env.RemoveFile(path);
    } catch (...) {
        // The failure being reported is the one worth reporting.
    }
}

// Writes data into the existing file itself, which keeps its inode with every name, owner and
// attribute. A flushed copy of the old content is made first, beside the file or else in the
// cache folder; a failed write puts the old content back from it, and when even that fails
// the reason names the copy.
void WriteInPlace(Env& env, const std::string& target, std::string_view data,
                  const OpenedFile* opened) {
    std::string copyFolder = DirectoryOf(target);
    std::string copy;
    if (env.MayCreateIn(copyFolder)) {
        copy = TemporaryName(target, ".bak");
    } else {
        copyFolder = env.CacheFolder();
        if (copyFolder.empty())
            throw IoError(Tr("util",
                             "cannot write \"%1\" in place: there is no folder to keep a copy of "
                             "its old content in")
                              .Arg(target));
        env.CreateFolders(copyFolder);
        copy = TemporaryName(copyFolder + "/" + BaseName(target), ".bak");
    }
    std::unique_ptr<WritableFile> file = env.NewWritableFile(copy, 0600);
    try {
        CopyFileContent(env, target, *file);
        file->Sync();
        file->Close();
        file.reset();
        env.SyncDirectory(copyFolder);
        // The last moment to find that another program changed the file.
        CheckStillOpened(opened, env.Stat(target));
    } catch (...) {
        file.reset();
        RemoveQuietly(env, copy);
        throw;
    }

    try {
        std::unique_ptr<WritableFile> out = env.OverwriteFile(target);
        out->Append(data);
        out->Sync();
        out->Close();
    } catch (const IoError& e) {
        try {
            std::unique_ptr<WritableFile> back = env.OverwriteFile(target);
            CopyFileContent(env, copy, *back);
            back->Sync();
            back->Close();
        } catch (const IoError&) {
            throw IoError(Tr("util", "%1; the old content of \"%2\" is kept in \"%3\"")
                              .Arg(e.what())
                              .Arg(target)
                              .Arg(copy));
        }
        RemoveQuietly(env, copy);
        throw;
    }
    // The new content is flushed; the copy has served its purpose.
    RemoveQuietly(env, copy);
}

}  // namespace

Env& Env::Default() {
    static PosixEnv env;
    return env;
}

std::optional<std::string> Env::ReadLink(const std::string&) {
    return std::nullopt;
}

std::string Env::WriteRefusal(const std::string&) {
    return {};
}

bool Env::MayCreateIn(const std::string&) {
    return true;
}

void Env::CopyAttributes(const std::string&, const std::string&) {}

std::unique_ptr<WritableFile> Env::OverwriteFile(const std::string& path) {
    throw IoError(
        Tr("util", "cannot open \"%1\" for writing: %2").Arg(path).Arg(std::strerror(ENOTSUP)));
}

void Env::CreateFolders(const std::string& folder) {
    throw IoError(
        Tr("util", "cannot create folder \"%1\": %2").Arg(folder).Arg(std::strerror(ENOTSUP)));
}

std::string Env::CacheFolder() {
    return {};
}

std::unique_ptr<FileLock> Env::TryLockFile(const std::string&) {
    return std::make_unique<FileLock>();
}

FileIdentity IdentityOf(const FileInfo& info) {
    return {info.device, info.inode, info.size, info.modifiedNs};
}

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string ResolveLinks(Env& env, const std::string& path) {
    // As many links as the kernel follows in one path.
    constexpr int kMostLinks = 40;
    std::string current = path;
    for (int followed = 0;; ++followed) {
        std::optional<std::string> target = env.ReadLink(current);
        if (!target)
            break;
        if (followed == kMostLinks)
            throw IoError(
                Tr("util", "\"%1\" is a loop of symbolic links, or a chain of more than %2")
                    .Arg(path)
                    .Arg(kMostLinks));
        if (target->empty())
            throw IoError(Tr("util", "the symbolic link \"%1\" is empty").Arg(current));
        current = (*target)[0] == '/' ? *target : DirectoryOf(current) + "/" + *target;
    }
    if (current != path && !env.Stat(current).exists)
        throw IoError(Tr("util", "the symbolic link \"%1\" leads to \"%2\", which does not exist")
                          .Arg(path)
                          .Arg(current));
    return current;
}

namespace {

// The files whose locks LockFileWaiting gave out in this process, by device and inode.
struct HeldLocks {
    std::mutex mutex;
    std::multiset<std::pair<std::uint64_t, std::uint64_t>> files;
};

HeldLocks& Held() {
    static HeldLocks held;
    return held;
}

// A lock that stays listed among this process's locks while it is held.
class ListedLock : public FileLock {
  public:
    explicit ListedLock(std::unique_ptr<FileLock> lock) : lock_(std::move(lock)) {
        device = lock_->device;
        inode = lock_->inode;
        std::lock_guard<std::mutex> guard(Held().mutex);
        Held().files.insert({device, inode});
    }
    ~ListedLock() override {
        std::lock_guard<std::mutex> guard(Held().mutex);
        auto it = Held().files.find({device, inode});
        if (it != Held().files.end())
            Held().files.erase(it);
    }

  private:
    std::unique_ptr<FileLock> lock_;
};

}  // namespace

bool LockedByThisProcess(const FileInfo& file) {
    if (!file.exists || file.inode == 0)
        return false;
    std::lock_guard<std::mutex> guard(Held().mutex);
    return Held().files.count({file.device, file.inode}) > 0;
}

std::unique_ptr<FileLock> LockFileWaiting(Env& env, const std::string& path, int timeoutSeconds,
                                          const std::function<void()>& waiting) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    bool told = false;
    for (;;) {
        std::unique_ptr<FileLock> lock = env.TryLockFile(path);
        if (lock) {
            // The holder may have renamed a new file over the path before it let go: that one
            // is the file to lock.
            const FileInfo now = env.Stat(path);
            if (lock->inode == 0)
                return lock;
            if (now.device == lock->device && now.inode == lock->inode)
                return std::make_unique<ListedLock>(std::move(lock));
            continue;
        }
        if (Clock::now() >= deadline)
            throw IoError(Tr("util",
                             "\"%1\" is in use by another run of this program; gave up after "
                             "waiting %2 seconds")
                              .Arg(path)
                              .Arg(timeoutSeconds));
        if (!told && waiting) {
            told = true;
            waiting();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void CheckMayReplace(Env& env, const std::string& path, const OpenedFile* opened) {
    if (opened && !opened->readOnlyReason.empty())
        throw IoError(opened->readOnlyReason);
    const std::string target = ResolveLinks(env, path);
    const FileInfo old = env.Stat(target);
    if (old.exists && !old.isRegular)
        throw IoError(Tr("util", "\"%1\" is not a regular file").Arg(target));
    CheckStillOpened(opened, old);
    if (old.exists) {
        if (std::string refusal = env.WriteRefusal(target); !refusal.empty())
            throw IoError(refusal);
    }
}

void WriteFileAtomically(Env& env, const std::string& path, std::string_view data,
                         OpenedFile* opened) {
    CheckMayReplace(env, path, opened);
    const std::string target = ResolveLinks(env, path);
    const FileInfo old = env.Stat(target);
    const auto finish = [&] {
        if (opened) {
            const FileInfo now = env.Stat(target);
            opened->path = target;
            opened->existed = now.exists;
            opened->identity = IdentityOf(now);
        }
    };
    // A new file would not carry the other names of the old one, and cannot be made where
    // this user may only write the file itself.
    if (old.exists && (old.links > 1 || !env.MayCreateIn(DirectoryOf(target)))) {
        WriteInPlace(env, target, data, opened);
        finish();
        return;
    }

    const unsigned mode = old.exists ? old.mode : 0644;
    const std::string temporary = TemporaryName(target, ".tmp");
    std::unique_ptr<WritableFile> file = env.NewWritableFile(temporary, mode);
    try {
        file->Append(data);
        if (old.exists) {
            try {
                env.CopyAttributes(target, temporary);
            } catch (const IoError&) {
                // An owner, group or attribute this user cannot give a new file: the old file
                // keeps them when it is written in place.
                file.reset();
                RemoveQuietly(env, temporary);
                WriteInPlace(env, target, data, opened);
                finish();
                return;
            }
        }
        file->Sync();
        file->Close();
        file.reset();
        CheckStillOpened(opened, env.Stat(target));
        env.Rename(temporary, target);
    } catch (...) {
        file.reset();
        RemoveQuietly(env, temporary);
        throw;
    }
    // The rename is done; flushing the folder makes it last across a power cut.
    env.SyncDirectory(DirectoryOf(target));
    finish();
}

}  // namespace util
