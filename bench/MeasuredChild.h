#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

namespace bench {

// Runs this benchmark program again with `arguments`, in a process of its own so that each
// measured run's peak memory is its own, with LANG and LC_ALL set to `language` when one is
// given. The child writes its figures (a trivially copyable struct with an `ok` member) to the
// file descriptor that is appended as its last argument; a child that writes none gives
// figures with `ok` false.
template <class Figures>
Figures MeasureInChild(std::vector<std::string> arguments, const char* language = nullptr) {
    static_assert(std::is_trivially_copyable_v<Figures>);
    int fds[2];
    if (pipe(fds) != 0)
        std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (language) {
            setenv("LANG", language, 1);
            setenv("LC_ALL", language, 1);
        }
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        arguments.insert(arguments.begin(), self);
        arguments.push_back(std::to_string(fds[1]));
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        _exit(3);
    }
    close(fds[1]);
    Figures f{};
    if (read(fds[0], &f, sizeof f) != sizeof f)
        f.ok = false;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return f;
}

}  // namespace bench
