#include "util/OfficeLock.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "util/Coding.h"
#include "util/Env.h"
#include "util/Tr.h"
#include "util/Utf.h"

namespace util {

namespace {

// Lock files are a few hundred bytes; anything much larger is no lock file.
constexpr std::uint64_t kLargestLockFile = 4096;

// The owner file of Microsoft Office: the name's length, the name in the ANSI code page padded
// with spaces or zeros to 54 bytes (Word) or 55 (Excel, PowerPoint), then the name's length
// again as two bytes and the name in UTF-16LE, padded to 162 (Word) or 165 bytes. Office takes
// names of at most 52 characters.
constexpr std::size_t kWordOwnerUnicodeAt = 54;
constexpr std::size_t kExcelOwnerUnicodeAt = 55;
constexpr std::size_t kOwnerFileLongestAnsiName = 53;
constexpr std::size_t kOwnerFileLongestName = 52;
constexpr std::size_t kShortestOwnerFile = 162;

constexpr std::string_view kOwnerFilePrefix = "~$";
constexpr std::string_view kLibreOfficePrefix = ".~lock.";
constexpr std::string_view kLibreOfficeSuffix = "#";
constexpr std::string_view kWpsPrefix = ".~";
constexpr const char* kOwnerFileProgram = "Microsoft Office or WPS Office";
constexpr const char* kWpsProgram = "WPS Office";
constexpr const char* kLibreOfficeProgram = "LibreOffice";

// The UTF-16 name of an owner file whose Unicode part starts at `at`, or nullopt.
std::optional<std::string> OwnerFileUnicodeName(std::string_view content, std::size_t at) {
    if (content.size() < at + 2)
        return std::nullopt;
    const std::size_t length = GetU16(content, at);
    if (length > kOwnerFileLongestName || at + 2 + 2 * length > content.size())
        return std::nullopt;
    std::u16string name;
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t c = static_cast<char16_t>(GetU16(content, at + 2 + 2 * i));
        if (c < 0x20)
            return std::nullopt;  // no name holds control characters
        name += c;
    }
    return Utf16ToUtf8(name);
}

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

std::optional<std::string> ParseOwnerFileLayout(std::string_view content) {
    if (content.size() < kShortestOwnerFile || content.size() > kLargestLockFile)
        return std::nullopt;
    const std::size_t ansiLength = GetU8(content, 0);
    if (ansiLength > kOwnerFileLongestAnsiName)
        return std::nullopt;
    // Excel's form is tried first. Its padding runs one byte further than Word's, over the place
    // where Word's length starts; a Word file whose name is 32 long (0x20, like a space) fails
    // Excel's form at its Unicode name, whose length would be the name's first character.
    for (std::size_t at : {kExcelOwnerUnicodeAt, kWordOwnerUnicodeAt}) {
        bool padded = true;
        for (std::size_t i = 1 + ansiLength; i < at && padded; ++i)
            padded = content[i] == ' ' || content[i] == '\0';
        if (!padded)
            continue;
        std::optional<std::string> name = OwnerFileUnicodeName(content, at);
        if (name && name->empty() != (ansiLength == 0))
            continue;  // one of the two names missing: not this layout
        if (name)
            return name;
    }
    return std::nullopt;
}

std::string ParseOwnerFileUser(std::string_view content) {
    if (std::optional<std::string> name = ParseOwnerFileLayout(content))
        return *name;
    for (std::size_t at : {kExcelOwnerUnicodeAt, kWordOwnerUnicodeAt}) {
        std::optional<std::string> name = OwnerFileUnicodeName(content, at);
        if (name && !name->empty())
            return *name;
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

std::optional<OfficeLockFile> IdentifyOfficeLockFile(std::string_view fileName,
                                                     std::string_view content) {
    if (content.size() > kLargestLockFile)
        return std::nullopt;
    if (fileName.starts_with(kLibreOfficePrefix) && fileName.ends_with(kLibreOfficeSuffix) &&
        fileName.size() > kLibreOfficePrefix.size() + kLibreOfficeSuffix.size()) {
        // A record of text fields that ends with ";" (a line end may follow).
        const std::size_t end = content.find(';');
        if (end == std::string_view::npos ||
            content.substr(end + 1).find_first_not_of("\r\n") != std::string_view::npos ||
            content.substr(0, end).find_first_of(std::string_view("\0\r\n", 3)) !=
                std::string_view::npos)
            return std::nullopt;
        const std::optional<OfficeLockHolder> holder = ParseLibreOfficeLock(content);
        if (!holder)
            return std::nullopt;
        fileName.remove_prefix(kLibreOfficePrefix.size());
        fileName.remove_suffix(kLibreOfficeSuffix.size());
        return OfficeLockFile{std::string(fileName), kLibreOfficeProgram, holder->user};
    }
    const bool ownerFile = fileName.starts_with(kOwnerFilePrefix);
    if (!ownerFile && !fileName.starts_with(kWpsPrefix))
        return std::nullopt;
    const std::string_view document = fileName.substr(2);
    if (document.empty())
        return std::nullopt;
    // Nothing, or an owner file's name record: a workbook holds neither.
    std::optional<std::string> user;
    if (content.empty())
        user.emplace();
    else
        user = ParseOwnerFileLayout(content);
    if (!user)
        return std::nullopt;
    return OfficeLockFile{std::string(document), ownerFile ? kOwnerFileProgram : kWpsProgram,
                          std::move(*user)};
}

std::optional<OfficeLockFile> ReadOfficeLockFile(Env& env, const std::string& path) {
    const std::string name = BaseNameOf(path);
    if (!name.starts_with(kOwnerFilePrefix) && !name.starts_with(kWpsPrefix))
        return std::nullopt;
    try {
        const FileInfo info = env.Stat(path);
        if (!info.exists || !info.isRegular || info.size > kLargestLockFile)
            return std::nullopt;
        return IdentifyOfficeLockFile(name, env.ReadFile(path, kLargestLockFile));
    } catch (const IoError&) {
        return std::nullopt;  // what cannot be read is left to the run, which gives its reason
    }
}

std::string DescribeOfficeLockFile(const OfficeLockFile& lock) {
    if (lock.user.empty())
        return Tr("lock", "the lock file of \"%1\" (%2)").Arg(lock.document).Arg(lock.program);
    return Tr("lock", "the lock file of \"%1\", held by %2 (%3)")
        .Arg(lock.document)
        .Arg(lock.user)
        .Arg(lock.program);
}

}  // namespace util
