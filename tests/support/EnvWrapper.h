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

  private:
    util::Env& target_;
};

}  // namespace testsupport
