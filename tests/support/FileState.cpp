#include "tests/support/FileState.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/TestFiles.h"

namespace testsupport {

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

std::string FileState::Describe() const {
    std::string text = "owner " + std::to_string(owner) + " group " + std::to_string(group) +
                       " mode " + std::to_string(mode) + " attributes";
    for (const auto& [name, value] : attributes)
        text += " " + name + "(" + std::to_string(value.size()) + ")";
    return text;
}

FileState StateOf(const std::string& path) {
    FileState state;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return state;
    state.exists = true;
    state.isLink = S_ISLNK(st.st_mode);
    if (state.isLink)
        return state;
    state.content = ReadWholeFile(path);
    state.inode = st.st_ino;
    state.links = st.st_nlink;
    state.owner = st.st_uid;
    state.group = st.st_gid;
    state.mode = st.st_mode & 07777;
    char names[4096];
    const ssize_t size = ::listxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < size;) {
        const std::string name(names + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        char value[4096];
        const ssize_t length = ::getxattr(path.c_str(), name.c_str(), value, sizeof value);
        if (length >= 0 && !name.starts_with("security."))
            state.attributes[name] = std::string(value, static_cast<std::size_t>(length));
    }
    return state;
}

bool ShareWithTeam(const std::string& path, uid_t user, gid_t group, unsigned mode) {
    // The ACL in the kernel's xattr form: version 2, then (tag, permissions, id) entries:
    // user::rw, user:1:r, group::r, mask::r, other::r.
    const unsigned char acl[] = {2,    0, 0, 0,                           //
                                 1,    0, 6, 0, 0xff, 0xff, 0xff, 0xff,   //
                                 2,    0, 4, 0, 1,    0,    0,    0,      //
                                 4,    0, 4, 0, 0xff, 0xff, 0xff, 0xff,   //
                                 0x10, 0, 4, 0, 0xff, 0xff, 0xff, 0xff,   //
                                 0x20, 0, 4, 0, 0xff, 0xff, 0xff, 0xff};  //
    // A file system without extended attributes or ACLs (tmpfs of older kernels) gets none.
    const auto set = [&](const char* name, const void* value, std::size_t size) {
        return ::setxattr(path.c_str(), name, value, size, 0) == 0 || errno == ENOTSUP;
    };
    return ::lchown(path.c_str(), user, group) == 0 && set("user.team", "sales", 5) &&
           set("system.posix_acl_access", acl, sizeof acl) && ::chmod(path.c_str(), mode) == 0;
}

}  // namespace testsupport
