#include "tests/support/MemoryEnv.h"

#include <algorithm>
#include <cstring>

namespace testsupport {

namespace {

using util::IoError;
using util::kAttributeFolder;
using util::kAttributeLink;

std::string Normalized(const std::string& path) {
    std::size_t length = path.size();
    while (length > 1 && path[length - 1] == '/')
        --length;
    return length == 0 ? std::string(1, '/') : path.substr(0, length);
}

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

bool IsFolder(unsigned attributes) {
    return (attributes & kAttributeFolder) != 0 && (attributes & kAttributeLink) == 0;
}

class MemoryListing : public util::DirectoryListing {
  public:
    struct Item {
        std::string name;
        unsigned attributes;
    };
    explicit MemoryListing(std::vector<Item> items) : items_(std::move(items)) {}

    bool Next(util::DirectoryEntry& entry) override {
        if (next_ == items_.size())
            return false;
        entry.name = items_[next_].name;
        entry.attributes = items_[next_].attributes;
        ++next_;
        return true;
    }

  private:
    std::vector<Item> items_;
    std::size_t next_ = 0;
};

class MemorySequentialFile : public util::SequentialFile {
  public:
    MemorySequentialFile(std::string path, std::string contents, std::size_t failAfter)
        : path_(std::move(path)), contents_(std::move(contents)), failAfter_(failAfter) {}

    std::size_t Read(char* buffer, std::size_t size) override {
        if (offset_ >= failAfter_)
            throw IoError("cannot read \"" + path_ + "\": injected failure");
        const std::size_t end = std::min(contents_.size(), failAfter_);
        const std::size_t n = std::min(size, end - std::min(end, offset_));
        std::memcpy(buffer, contents_.data() + offset_, n);
        offset_ += n;
        return n;
    }

  private:
    std::string path_;
    std::string contents_;
    std::size_t failAfter_;
    std::size_t offset_ = 0;
};

}  // namespace

// Writes into the file system's node, looked up at every call, so that a file removed while it
// is open fails instead of writing into freed memory.
class MemoryEnv::WritableFile : public util::WritableFile {
  public:
    WritableFile(MemoryEnv& env, std::string path) : env_(env), path_(std::move(path)) {}
    void Append(std::string_view data) override { Node().contents.append(data); }
    void Sync() override { Node(); }
    void Close() override { Node(); }

  private:
    MemoryEnv::Node& Node() {
        MemoryEnv::Node* node = env_.Find(path_);
        if (node == nullptr)
            throw IoError("cannot write \"" + path_ + "\": the file is gone");
        return *node;
    }

    MemoryEnv& env_;
    std::string path_;
};

MemoryEnv::MemoryEnv() {
    nodes_["/"].attributes = kAttributeFolder;
}

MemoryEnv::Node& MemoryEnv::AddEntry(const std::string& rawPath, unsigned attributes) {
    const std::string path = Normalized(rawPath);
    if (path != "/") {
        const std::string parent = ParentOf(path);
        if (Find(parent) == nullptr)
            AddFolder(parent);
        Node& parentNode = nodes_[parent];
        const std::string name = NameOf(path);
        if (std::find(parentNode.children.begin(), parentNode.children.end(), name) ==
            parentNode.children.end())
            parentNode.children.push_back(name);
    }
    Node& node = nodes_[path];
    node.attributes = attributes;
    return node;
}

void MemoryEnv::Unlink(const std::string& path) {
    const std::string normalized = Normalized(path);
    std::vector<std::string>& siblings = nodes_[ParentOf(normalized)].children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), NameOf(normalized)),
                   siblings.end());
    nodes_.erase(normalized);
}

MemoryEnv::Node* MemoryEnv::Find(const std::string& path) {
    auto it = nodes_.find(Normalized(path));
    return it == nodes_.end() ? nullptr : &it->second;
}

const MemoryEnv::Node* MemoryEnv::Find(const std::string& path) const {
    auto it = nodes_.find(Normalized(path));
    return it == nodes_.end() ? nullptr : &it->second;
}

const MemoryEnv::Node& MemoryEnv::FileAt(const std::string& path) const {
    const Node* node = Find(path);
    if (node == nullptr || (node->attributes & kAttributeFolder) != 0)
        throw IoError("cannot open \"" + path + "\": No such file or directory");
    return *node;
}

void MemoryEnv::AddFolder(const std::string& path) {
    AddEntry(path, kAttributeFolder);
}

void MemoryEnv::AddFile(const std::string& path, std::string contents) {
    AddEntry(path, 0).contents = std::move(contents);
}

void MemoryEnv::AddLink(const std::string& path, bool toFolder) {
    AddEntry(path, kAttributeLink | (toFolder ? unsigned(kAttributeFolder) : 0u));
}

void MemoryEnv::RefuseListing(const std::string& folder) {
    AddFolder(folder);
    Find(folder)->refuseListing = true;
}

void MemoryEnv::ThrowOnListing(const std::string& folder) {
    AddFolder(folder);
    Find(folder)->throwOnListing = true;
}

void MemoryEnv::FailReading(const std::string& path, std::size_t afterBytes) {
    Node* node = Find(path);
    if (node == nullptr)
        node = &AddEntry(path, 0);
    node->failReadingAfter = afterBytes;
}

const std::string* MemoryEnv::Contents(const std::string& path) const {
    const Node* node = Find(path);
    return node == nullptr || (node->attributes & kAttributeFolder) != 0 ? nullptr
                                                                         : &node->contents;
}

util::FileInfo MemoryEnv::Stat(const std::string& path) {
    util::FileInfo info;
    const Node* node = Find(path);
    if (node == nullptr)
        return info;
    info.exists = true;
    info.isDirectory = (node->attributes & kAttributeFolder) != 0;
    info.isRegular = !info.isDirectory;
    info.size = node->contents.size();
    info.mode = info.isDirectory ? 0755 : node->mode;
    return info;
}

std::string MemoryEnv::ReadFile(const std::string& path, std::uint64_t maxBytes) {
    const Node& node = FileAt(path);
    if (node.contents.size() > maxBytes)
        throw IoError("\"" + path + "\" is larger than " + std::to_string(maxBytes) + " bytes");
    if (node.failReadingAfter < node.contents.size())
        throw IoError("cannot read \"" + path + "\": injected failure");
    return node.contents;
}

std::unique_ptr<util::SequentialFile> MemoryEnv::NewSequentialFile(const std::string& path) {
    const Node& node = FileAt(path);
    return std::make_unique<MemorySequentialFile>(path, node.contents, node.failReadingAfter);
}

std::unique_ptr<util::DirectoryListing> MemoryEnv::ListDirectory(const std::string& folder) {
    listed_.push_back(folder);
    const Node* node = Find(folder);
    if (node == nullptr || !IsFolder(node->attributes) || node->refuseListing)
        return nullptr;
    if (node->throwOnListing)
        throw IoError("cannot list \"" + folder + "\": injected failure");
    const std::string base = Normalized(folder);
    std::vector<MemoryListing::Item> items{{".", kAttributeFolder}, {"..", kAttributeFolder}};
    for (const std::string& name : node->children) {
        const std::string child = base == "/" ? "/" + name : base + "/" + name;
        items.push_back({name, nodes_.at(child).attributes});
    }
    return std::make_unique<MemoryListing>(std::move(items));
}

std::unique_ptr<util::WritableFile> MemoryEnv::NewWritableFile(const std::string& path,
                                                               unsigned mode) {
    if (Find(path) != nullptr)
        throw IoError("cannot create \"" + path + "\": File exists");
    const Node* parent = Find(ParentOf(Normalized(path)));
    if (parent == nullptr || !IsFolder(parent->attributes))
        throw IoError("cannot create \"" + path + "\": No such file or directory");
    AddEntry(path, 0).mode = mode;
    return std::make_unique<WritableFile>(*this, Normalized(path));
}

void MemoryEnv::Rename(const std::string& from, const std::string& to) {
    const Node& source = FileAt(from);
    const Node* parent = Find(ParentOf(Normalized(to)));
    if (parent == nullptr || !IsFolder(parent->attributes))
        throw IoError("cannot rename \"" + from + "\": No such file or directory");
    if (const Node* target = Find(to); target != nullptr && IsFolder(target->attributes))
        throw IoError("cannot rename \"" + from + "\": Is a directory");
    Node moved = source;
    Unlink(from);
    AddEntry(to, moved.attributes) = std::move(moved);
}

void MemoryEnv::RemoveFile(const std::string& path) {
    FileAt(path);
    Unlink(path);
}

void MemoryEnv::SyncDirectory(const std::string& directory) {
    const Node* node = Find(directory);
    if (node == nullptr || !IsFolder(node->attributes))
        throw IoError("cannot open folder \"" + directory + "\": No such file or directory");
}

}  // namespace testsupport
