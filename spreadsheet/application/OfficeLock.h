#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace util {
class Env;
}

namespace spreadsheet {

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
std::optional<OfficeLockHolder> FindOfficeLockHolder(util::Env& env, const std::string& path,
                                                     const LocalSystem& system);

// The fields of a LibreOffice lock file: name, user, host, date, user folder; nullopt when it
// is not one. Exposed for the tests.
std::optional<OfficeLockHolder> ParseLibreOfficeLock(std::string_view content);
// The user name in a Microsoft Office owner file; empty when it holds none.
std::string ParseOwnerFileUser(std::string_view content);

}  // namespace spreadsheet
