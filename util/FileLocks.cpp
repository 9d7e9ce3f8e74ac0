#include "util/FileLocks.h"

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "util/Tr.h"

namespace util {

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
}  // namespace util
