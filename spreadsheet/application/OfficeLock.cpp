#include "spreadsheet/application/OfficeLock.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "util/Coding.h"
#include "util/Env.h"
#include "util/Utf.h"

namespace spreadsheet {

using util::Env;
using util::FileInfo;
using util::IoError;

namespace {

using util::GetU16;
using util::GetU8;
using util::Utf16ToUtf8;

// Lock files are a few hundred bytes; anything much larger is no lock file.
constexpr std::uint64_t kLargestLockFile = 4096;

// The owner file of Microsoft Office: the name's length, the name in the ANSI code page padded
// to 54 bytes, then the name's length again and the name in UTF-16LE.
constexpr std::size_t kOwnerFileUnicodeAt = 54;
constexpr std::size_t kOwnerFileLongestAnsiName = 53;

std::optional<std::string> ReadSmallFile(Env& env, const std::string& path) {
    const FileInfo info = env.Stat(path);
    if (!info.exists || !info.isRegular)
        return std::nullopt;
    try {
        return env.ReadFile(path, kLargestLockFile);
    } catch (const IoError&) {
        // Unreadable or too large: there is a lock file, but it says nothing.
        return std::string();
    }
}

std::string FolderPrefix(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ProcessRunning(const std::string& user, std::initializer_list<std::string_view> programs) {
    std::optional<uid_t> uid;
    if (!user.empty()) {
        const passwd* pw = ::getpwnam(user.c_str());
        if (pw == nullptr)
            return false;  // no such user here: none of their programs runs here
        uid = pw->pw_uid;
    }
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return true;  // cannot tell: count the lock file
    bool found = false;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string folder = "/proc/" + name;
        struct stat st {};
        if (uid && (::stat(folder.c_str(), &st) != 0 || st.st_uid != *uid))
            continue;
        std::ifstream in(folder + "/comm");
        std::string comm;
        std::getline(in, comm);
        for (std::string_view program : programs)
            if (comm == program)
                found = true;
        if (found)
            break;
    }
    ::closedir(proc);
    return found;
}

}  // namespace

LocalSystem LocalSystem::Current() {
    LocalSystem system;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0)
        system.hostName = host;
    system.running = ProcessRunning;
    return system;
}

std::optional<OfficeLockHolder> ParseLibreOfficeLock(std::string_view content) {
    // Fields end at an unescaped ","; the record at ";". A backslash escapes the next byte.
    std::vector<std::string> fields(1);
    bool ended = false;
    for (std::size_t i = 0; i < content.size() && !ended; ++i) {
        const char c = content[i];
        if (c == '\\' && i + 1 < content.size()) {
            fields.back() += content[++i];
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == ';') {
            ended = true;
        } else {
            fields.back() += c;
        }
    }
    if (fields.size() < 3)
        return std::nullopt;
    OfficeLockHolder holder;
    holder.program = "LibreOffice";
    holder.login = fields[1];
    holder.user = fields[0].empty() ? fields[1] : fields[0];
    holder.host = fields[2];
    return holder;
}

std::string ParseOwnerFileUser(std::string_view content) {
    if (content.size() >= kOwnerFileUnicodeAt + 2) {
        const std::size_t length = GetU16(content, kOwnerFileUnicodeAt);
        if (length > 0 && kOwnerFileUnicodeAt + 2 + 2 * length <= content.size()) {
            std::u16string name;
            for (std::size_t i = 0; i < length; ++i)
                name += static_cast<char16_t>(GetU16(content, kOwnerFileUnicodeAt + 2 + 2 * i));
            return Utf16ToUtf8(name);
        }
    }
    if (content.empty())
        return {};
    const std::size_t length = GetU8(content, 0);
    if (length == 0 || length > kOwnerFileLongestAnsiName || length + 1 > content.size())
        return {};
    std::string name(content.substr(1, length));
    // The code page is not known; only plain ASCII is shown as it is.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            c = '?';
    return name;
}

std::optional<OfficeLockHolder> FindOfficeLockHolder(Env& env, const std::string& path,
                                                     const LocalSystem& system) {
    const std::string folder = FolderPrefix(path);
    const std::string name = BaseNameOf(path);

    const std::string libreOffice = folder + ".~lock." + name + "#";
    if (std::optional<std::string> content = ReadSmallFile(env, libreOffice)) {
        std::optional<OfficeLockHolder> holder = ParseLibreOfficeLock(*content);
        if (!holder) {
            holder = OfficeLockHolder{"LibreOffice", {}, {}, {}, {}};
        }
        holder->lockFile = libreOffice;
        const bool stale = !holder->host.empty() && holder->host == system.hostName &&
                           system.running &&
                           !system.running(holder->login, {"soffice.bin", "soffice"});
        if (!stale)
            return holder;
    }

    const std::string wps = folder + ".~" + name;
    if (ReadSmallFile(env, wps)) {
        const bool stale = system.running && !system.running({}, {"wps", "et", "wpp"});
        if (!stale)
            return OfficeLockHolder{"WPS Office", {}, {}, {}, wps};
    }

    const std::string owner = folder + "~$" + name;
    if (std::optional<std::string> content = ReadSmallFile(env, owner)) {
        const std::string user = ParseOwnerFileUser(*content);
        return OfficeLockHolder{"Microsoft Office or WPS Office", user, user, {}, owner};
    }
    return std::nullopt;
}

}  // namespace spreadsheet
