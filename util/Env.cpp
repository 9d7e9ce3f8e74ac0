#include "util/Env.h"
#include "util/Tr.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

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
};

std::string TemporaryNameBeside(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    return path + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(rd() % 100000) + ".tmp";
}

}  // namespace

Env& Env::Default() {
    static PosixEnv env;
    return env;
}

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

void WriteFileAtomically(Env& env, const std::string& path, std::string_view data) {
    FileInfo old = env.Stat(path);
    if (old.exists && !old.isRegular)
        throw IoError(Tr("util", "\"%1\" is not a regular file").Arg(path));
    const unsigned mode = old.exists ? old.mode : 0644;
    const std::string temporary = TemporaryNameBeside(path);
    std::unique_ptr<WritableFile> file = env.NewWritableFile(temporary, mode);
    try {
        file->Append(data);
        file->Sync();
        file->Close();
        file.reset();
        env.Rename(temporary, path);
    } catch (...) {
        file.reset();
        try {
            env.RemoveFile(temporary);
        } catch (...) {
            // The first failure is the one worth reporting.
        }
        throw;
    }
    // The rename is done; flushing the folder makes it last across a power cut.
    env.SyncDirectory(DirectoryOf(path));
}

}  // namespace util
