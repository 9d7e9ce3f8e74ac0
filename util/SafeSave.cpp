#include "util/SafeSave.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <random>

#include "util/Tr.h"

namespace util {
namespace {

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
