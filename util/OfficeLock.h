#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace util {

class Env;

// Who holds a document open, as the lock file an office suite leaves beside it tells.
struct OfficeLockHolder {
    std::string program;   // "LibreOffice", "WPS Office", "Microsoft Office or WPS Office"
    std::string user;      // as the lock file shows it (a full name where given); may be empty
    std::string login;     // the user's login name where the lock file gives it
    std::string host;      // empty when the lock file does not say
    std::string lockFile;  // the lock file's path
};

// What this machine is, to tell a lock file left by a program that has gone from one held by a
// program still running.
struct LocalSystem {
    std::string hostName;
    // True when a process of one of these names runs; of this user only, when user is given.
    std::function<bool(const std::string& user, std::initializer_list<std::string_view> programs)>
        running;

    static LocalSystem Current();
};

// The office suite that holds the document at path (links already followed) open, from the
// lock files beside it:
//   LibreOffice  ".~lock.NAME#", holding "NAME,USER,HOST,DATE,USERDIR;". It is stale when
//                HOST is this machine and no soffice.bin of USER runs here.
//   WPS Office   ".~NAME", as WPS Office for Linux leaves it. It names no user or host; it is
//                stale when no WPS Office program (wps, et, wpp) runs here.
//   MS Office    "~$NAME", the owner file that Excel and WPS Office for Windows leave beside a
//                workbook on a shared folder: the user's name, no host. A program on another
//                machine cannot be seen from here, so such a file always counts.
// nullopt when nobody holds it.
std::optional<OfficeLockHolder> FindOfficeLockHolder(Env& env, const std::string& path,
                                                     const LocalSystem& system);

// The fields of a LibreOffice lock file: name, user, host, date, user folder; nullopt when it
// is not one. Exposed for the tests.
std::optional<OfficeLockHolder> ParseLibreOfficeLock(std::string_view content);
// The user name in a Microsoft Office owner file; empty when it holds none.
std::string ParseOwnerFileUser(std::string_view content);
// The user name of a file laid out as an owner file: a length byte and the name in the ANSI
// code page, padded to 54 bytes (Word) or 55 (Excel, PowerPoint, WPS Office), then the length
// as two bytes and the name in UTF-16LE, padded to 162 or 165 bytes. nullopt when the bytes
// are not so laid out.
std::optional<std::string> ParseOwnerFileLayout(std::string_view content);

// An office suite's lock file, told by its name and by what it holds, so that a workbook that
// merely has such a name is still a workbook.
struct OfficeLockFile {
    std::string document;  // the name of the document it locks, without a folder
    std::string program;   // as in OfficeLockHolder
    std::string user;      // who holds the document, where the file says; may be empty
};

// The lock file that a file of this name (without a folder) holding content is: "~$NAME" empty
// or laid out as an owner file; ".~lock.NAME#" holding a LibreOffice lock record; ".~NAME"
// empty or laid out as an owner file. nullopt for any other file.
std::optional<OfficeLockFile> IdentifyOfficeLockFile(std::string_view fileName,
                                                     std::string_view content);
// The same for the file at path; reads it only when its name is a lock file's and it is small.
// nullopt for any other file, and for one that cannot be read.
std::optional<OfficeLockFile> ReadOfficeLockFile(Env& env, const std::string& path);
// What the lock file is, in the user's language: the lock file of "报表1.xls", held by USER
// (PROGRAM).
std::string DescribeOfficeLockFile(const OfficeLockFile& lock);

}  // namespace util
