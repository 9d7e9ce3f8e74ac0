#include "util/RandomAccessFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/Tr.h"

namespace util {
namespace {

class PosixRandomAccessFile : public RandomAccessFile {
  public:
    PosixRandomAccessFile(std::string path, int fd, std::uint64_t size)
        : path_(std::move(path)), fd_(fd), size_(size) {}
    ~PosixRandomAccessFile() override { ::close(fd_); }
    PosixRandomAccessFile(const PosixRandomAccessFile&) = delete;
    PosixRandomAccessFile& operator=(const PosixRandomAccessFile&) = delete;

    std::uint64_t Size() const override { return size_; }

    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n =
                ::pread(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw IoError(
                    Tr("util", "cannot read \"%1\": %2").Arg(path_).Arg(std::strerror(errno)));
            if (n == 0)
                break;  // the end of the file, or the file shrank since it was opened
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

  private:
    std::string path_;
    int fd_;
    std::uint64_t size_;
};

class MemoryRandomAccessFile : public RandomAccessFile {
  public:
    explicit MemoryRandomAccessFile(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
        if (offset >= bytes_.size())
            return 0;
        const std::size_t n =
            std::min<std::uint64_t>(size, bytes_.size() - static_cast<std::size_t>(offset));
        std::memcpy(buffer, bytes_.data() + offset, n);
        return n;
    }

  private:
    std::string bytes_;
};

}  // namespace

std::unique_ptr<RandomAccessFile> OpenPosixRandomAccessFile(const std::string& path,
                                                            std::uint64_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw IoError(Tr("util", "cannot open \"%1\": %2").Arg(path).Arg(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        throw IoError(Tr("util", "cannot read \"%1\": %2").Arg(path).Arg(std::strerror(error)));
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > maxBytes) {
        ::close(fd);
        throw IoError(Tr("util", "\"%1\" is larger than %2 bytes").Arg(path).Arg(maxBytes));
    }
    return std::make_unique<PosixRandomAccessFile>(path, fd, size);
}

std::unique_ptr<RandomAccessFile> RandomAccessFileInMemory(std::string bytes) {
    return std::make_unique<MemoryRandomAccessFile>(std::move(bytes));
}

std::unique_ptr<RandomAccessFile> Env::NewRandomAccessFile(const std::string& path,
                                                           std::uint64_t maxBytes) {
    return RandomAccessFileInMemory(ReadFile(path, maxBytes));
}

}  // namespace util
