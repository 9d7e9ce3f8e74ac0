#pragma once

#include <functional>
#include <memory>
#include <string>

#include "util/Env.h"

// The advisory locks that keep two runs of this program from writing one file at once.
namespace util {

// Takes the advisory lock on the file at path (links followed by the caller), waiting while
// another holds it: `waiting` is called once when the wait begins, the wait ends with IoError
// after timeoutSeconds. A file renamed over the path while waiting is locked in its place.
// Call LockedByThisProcess first: a wait for a lock this process holds would never end.
std::unique_ptr<FileLock> LockFileWaiting(Env& env, const std::string& path, int timeoutSeconds,
                                          const std::function<void()>& waiting);

// True when a lock LockFileWaiting gave this process (and not yet released) is on the file
// (as Stat found it): another instance of the application in this process has it open for
// writing, as when a merge's target is among its own sources.
bool LockedByThisProcess(const FileInfo& file);

}  // namespace util
