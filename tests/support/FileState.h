#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <tuple>

namespace testsupport {

// The unprivileged user and group the permission cases drop to when the tests run as root.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
bool RunningAsRoot();

// Everything about a file that a save must keep or may change.
struct FileState {
    bool exists = false;
    bool isLink = false;
    std::string content;
    ino_t inode = 0;
    nlink_t links = 0;
    uid_t owner = 0;
    gid_t group = 0;
    unsigned mode = 0;
    // Extended attributes, the POSIX ACL among them as system.posix_acl_access; the security
    // module's own are left out.
    std::map<std::string, std::string> attributes;

    // What a save must leave as it was.
    auto Kept() const { return std::tie(owner, group, mode, attributes); }
    std::string Describe() const;
};

// The file at path, without following a link at path itself.
FileState StateOf(const std::string& path);

// Makes the file one shared the way teams share files: owned by user and group, with an ACL
// entry for another user, an extended attribute user.team and the mode given (applied last, so
// the ACL's mask follows the group bits). A file system without extended attributes leaves
// them out; false when anything else is refused.
bool ShareWithTeam(const std::string& path, uid_t user, gid_t group, unsigned mode);

}  // namespace testsupport
