#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace spreadsheet::crypto {

// The password the office applications encrypt a workbook with when the user protected only
// its structure or windows; they open such a file without asking, and so do we.
inline constexpr char kDefaultPassword[] = "VelvetSweatshop";

// The passwords one run may open encrypted workbooks with: those given before it started (a
// password file), and those the user typed when asked. Every one is tried on every encrypted
// file. It lives as long as the run: the passwords are never written anywhere.
class PasswordKeeper {
  public:
    // Asks the user for the password of the file (its name as shown); nullopt when the user
    // declines.
    using Ask = std::function<std::optional<std::string>(const std::string& path)>;

    explicit PasswordKeeper(std::vector<std::string> given = {}, Ask ask = {});

    // Gives the first password `opens` accepts: the default one, then the known ones, then, when
    // none does, the one the user is asked for (remembered for the later files). Throws
    // SpreadsheetError naming `path` when none opens it: "needs a password" when no other
    // password was known or given, "wrong password" otherwise. A password never appears in a
    // reason.
    std::string Find(const std::string& path,
                     const std::function<bool(const std::string& password)>& opens);

    // Tried on every later file, after the default password.
    void Remember(const std::string& password);
    // Drops every remembered and given password (the run has ended).
    void Forget();
    void SetAsk(Ask ask) { ask_ = std::move(ask); }

  private:
    std::vector<std::string> known_;
    Ask ask_;
};

}  // namespace spreadsheet::crypto
