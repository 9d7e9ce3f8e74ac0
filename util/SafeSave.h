#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "util/Env.h"

// The save that never loses the old file: the one way the program writes a workbook.
namespace util {

// What a save learns when the file is opened for writing and checks again when it writes: the
// file it was (to refuse to overwrite another program's change) and the lock that keeps other
// runs of this program away until it is released.
struct OpenedFile {
    std::string path;  // the file itself, links followed
    bool existed = false;
    FileIdentity identity;
    std::string readOnlyReason;  // not empty: the file may not be written, and why
    std::unique_ptr<FileLock> lock;
    // Another program holds the file open: it can be read, but a value written into it is
    // refused at once, as nothing it writes could be saved without losing that program's work.
    bool heldElsewhere = false;
};

// Throws IoError with the reason when a save of `path` would be refused before anything is
// written: a file opened read-only (`opened`), not a regular file, changed on disk since it was
// opened, or one this user may not write. WriteFileAtomically starts with exactly this check,
// so a run that only asks whether it could save gets the reason its save would give.
void CheckMayReplace(Env& env, const std::string& path, const OpenedFile* opened);

// Replaces the file at path with data so that an interruption leaves the old file whole:
// writes a new file beside it, flushes it, renames it over the old one and flushes the folder.
// A symbolic link stays a link: the file it leads to is the one replaced. The new file keeps
// the old one's owner, group, permission bits, ACL and extended attributes; when it could not
// (a file with several names, a group or owner this user cannot give, a folder where this user
// may not create files) the old file is written in place instead, after a flushed copy of it
// was made beside it or, when the folder refuses, in the user's cache folder: an interruption
// leaves the old file or that copy whole, and a failure names the copy. A file this user may
// not write is refused before anything is written. On failure no temporary file is left.
//
// With `opened`, the save also refuses when the file is no longer the one opened (another
// program replaced or changed it) or was read-only when opened; after the save `opened`
// describes the new file.
void WriteFileAtomically(Env& env, const std::string& path, std::string_view data,
                         OpenedFile* opened = nullptr);

}  // namespace util
