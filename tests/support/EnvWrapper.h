#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "util/Env.h"

namespace testsupport {

// An Env that passes every call on to another one; a test's Env derives from it and overrides
// only the calls it changes.
class EnvWrapper : public util::Env {
  public:
    explicit EnvWrapper(util::Env& target) : target_(target) {}

    util::Env& target() const { return target_; }

    util::FileInfo Stat(const std::string& path) override { return target_.Stat(path); }
    std::string ReadFile(const std::string& path, std::uint64_t maxBytes) override {
        return target_.ReadFile(path, maxBytes);
    }
    std::unique_ptr<util::SequentialFile> NewSequentialFile(const std::string& path) override {
        return target_.NewSequentialFile(path);
    }
    std::unique_ptr<util::DirectoryListing> ListDirectory(const std::string& folder) override {
        return target_.ListDirectory(folder);
    }
    std::unique_ptr<util::WritableFile> NewWritableFile(const std::string& path,
                                                        unsigned mode) override {
        return target_.NewWritableFile(path, mode);
    }
    void Rename(const std::string& from, const std::string& to) override {
        target_.Rename(from, to);
    }
    void RemoveFile(const std::string& path) override { target_.RemoveFile(path); }
    void SyncDirectory(const std::string& directory) override { target_.SyncDirectory(directory); }
    std::optional<std::string> ReadLink(const std::string& path) override {
        return target_.ReadLink(path);
    }
    std::string WriteRefusal(const std::string& path) override {
        return target_.WriteRefusal(path);
    }
    bool MayCreateIn(const std::string& folder) override { return target_.MayCreateIn(folder); }
    void CopyAttributes(const std::string& from, const std::string& to) override {
        target_.CopyAttributes(from, to);
    }
    std::unique_ptr<util::WritableFile> OverwriteFile(const std::string& path) override {
        return target_.OverwriteFile(path);
    }
    void CreateFolders(const std::string& folder) override { target_.CreateFolders(folder); }
    std::string CacheFolder() override { return target_.CacheFolder(); }
    std::unique_ptr<util::FileLock> TryLockFile(const std::string& path) override {
        return target_.TryLockFile(path);
    }

  private:
    util::Env& target_;
};

}  // namespace testsupport
