#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    bool started = false;  // false when the program could not be run at all
    int exitCode = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Runs a program (no shell) and waits up to timeoutSeconds for it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         int timeoutSeconds = 120, const std::string& workingDirectory = {});

// The same without QProcess, which takes every argument for UTF-8: each argument reaches the
// program as its bytes (a file name in GBK stays GBK). environment changes the inherited
// environment: "NAME=value" sets a variable, "NAME" alone removes it. program is looked up in
// PATH when it holds no "/".
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment = {},
                         int timeoutSeconds = 120);

// True when an executable of that name or path can be found.
bool HaveProgram(const std::string& program);

// The LibreOffice profile folder of this test process: made on the first conversion and used by
// every later one (a fresh profile costs soffice seconds at every start), removed at exit. Each
// process has its own, so that parallel test processes do not collide; a process converts one
// file at a time.
const std::string& LibreOfficeProfile();

// Converts input with LibreOffice (`soffice --headless --convert-to filter`) into outputFolder,
// with this process's profile folder (LibreOfficeProfile); inputFilter, when
// given, says how to read the input (`--infilter`). Returns the path of the converted file, or
// an empty string with the reason in *error.
std::string ConvertWithLibreOffice(const std::string& input, const std::string& filter,
                                   const std::string& outputFolder, std::string* error,
                                   const std::string& inputFilter = {});

}  // namespace testsupport
