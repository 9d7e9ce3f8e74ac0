#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "util/Env.h"

namespace testsupport {

// A file system held in memory: folders list their entries in the order they were added, after
// "." and "..". Paths are absolute and separated by "/"; adding an entry adds the folders above
// it. Failures can be injected per folder or file. A copy is a separate file system.
class MemoryEnv : public util::Env {
  public:
    MemoryEnv();

    void AddFolder(const std::string& path);
    void AddFile(const std::string& path, std::string contents = {});
    // A symbolic link; one to a folder also carries the folder bit.
    void AddLink(const std::string& path, bool toFolder);

    // ListDirectory gives null for this folder, as for one whose access is refused.
    void RefuseListing(const std::string& folder);
    // ListDirectory throws IoError for this folder.
    void ThrowOnListing(const std::string& folder);
    // Reading this file throws IoError once afterBytes bytes have been read.
    void FailReading(const std::string& path, std::size_t afterBytes);

    // The file's contents; null when there is no such file.
    const std::string* Contents(const std::string& path) const;
    // Every folder handed to ListDirectory, in order.
    const std::vector<std::string>& Listed() const { return listed_; }

    util::FileInfo Stat(const std::string& path) override;
    std::string ReadFile(const std::string& path, std::uint64_t maxBytes) override;
    std::unique_ptr<util::SequentialFile> NewSequentialFile(const std::string& path) override;
    std::unique_ptr<util::DirectoryListing> ListDirectory(const std::string& folder) override;
    std::unique_ptr<util::WritableFile> NewWritableFile(const std::string& path,
                                                        unsigned mode) override;
    void Rename(const std::string& from, const std::string& to) override;
    void RemoveFile(const std::string& path) override;
    void SyncDirectory(const std::string& directory) override;

  private:
    struct Node {
        unsigned attributes = 0;
        std::vector<std::string> children;  // names, in the order added
        std::string contents;
        unsigned mode = 0644;
        bool refuseListing = false;
        bool throwOnListing = false;
        std::size_t failReadingAfter = static_cast<std::size_t>(-1);
    };
    class WritableFile;

    Node& AddEntry(const std::string& path, unsigned attributes);
    void Unlink(const std::string& path);
    Node* Find(const std::string& path);
    const Node* Find(const std::string& path) const;
    // The file at path, or IoError when there is none.
    const Node& FileAt(const std::string& path) const;

    std::map<std::string, Node> nodes_;
    std::vector<std::string> listed_;
};

}  // namespace testsupport
