#include "spreadsheet/crypto/Passwords.h"

#include <algorithm>

#include "spreadsheet/SpreadsheetError.h"
#include "util/Tr.h"

namespace spreadsheet::crypto {

PasswordKeeper::PasswordKeeper(std::vector<std::string> given, Ask ask) : ask_(std::move(ask)) {
    for (std::string& password : given)
        Remember(password);
}

void PasswordKeeper::Remember(const std::string& password) {
    if (password.empty() || password == kDefaultPassword)
        return;
    if (std::find(known_.begin(), known_.end(), password) == known_.end())
        known_.push_back(password);
}

void PasswordKeeper::Forget() {
    // Overwritten before release, so the freed memory does not keep them.
    for (std::string& password : known_)
        std::fill(password.begin(), password.end(), '\0');
    known_.clear();
}

std::string PasswordKeeper::Find(const std::string& path,
                                 const std::function<bool(const std::string& password)>& opens) {
    if (opens(kDefaultPassword))
        return kDefaultPassword;
    for (const std::string& password : known_)
        if (opens(password))
            return password;
    bool triedOther = !known_.empty();
    if (ask_) {
        if (std::optional<std::string> typed = ask_(path); typed && !typed->empty()) {
            triedOther = true;
            if (opens(*typed)) {
                Remember(*typed);
                return *typed;
            }
        }
    }
    if (triedOther)
        throw SpreadsheetError(
            util::Tr("crypto", "\"%1\" is password protected, and the password is wrong")
                .Arg(path));
    throw SpreadsheetError(
        util::Tr("crypto", "\"%1\" is password protected: a password is needed to open it")
            .Arg(path));
}

}  // namespace spreadsheet::crypto
