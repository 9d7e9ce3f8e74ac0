#pragma once

#include <memory>
#include <optional>
#include <string>

#include "spreadsheet/crypto/Passwords.h"

class QWidget;

// Asks for the password of an encrypted workbook: "“报表.xls”有密码保护，请输入打开密码：" with
// 确定 and 取消, the typed text hidden. nullopt when the user cancels.
std::optional<std::string> AskOpenPassword(const std::string& path, QWidget* parent = nullptr);

// The passwords of the window's runs: the spreadsheet application asks through AskOpenPassword
// when no known password opens a workbook, tries what was typed on the later files of the run,
// and the window forgets it when the run ends.
std::shared_ptr<spreadsheet::crypto::PasswordKeeper> WindowPasswords();
