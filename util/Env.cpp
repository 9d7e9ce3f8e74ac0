#include "util/Env.h"

#include <cerrno>
#include <cstring>

#include "util/Tr.h"

namespace util {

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
}  // namespace util
