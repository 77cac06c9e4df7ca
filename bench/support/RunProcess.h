// Shared by the benchmark programs that run peer tools: one program run without a shell.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kbbench {

// Runs a program without a shell: standard input from /dev/null, standard output to a pipe when `out` is
// given, else to /dev/null. Returns its exit status, or -1 when it could not be started or did not exit.
inline int run(const std::vector<std::string>& argv, std::string* out = nullptr) {
    int pipeFds[2] = {-1, -1};
    if (out && pipe(pipeFds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(out ? pipeFds[1] : null, STDOUT_FILENO);
        if (out)
            close(pipeFds[0]);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (out) {
        close(pipeFds[1]);
        char chunk[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], chunk, sizeof chunk)) > 0)
            out->append(chunk, static_cast<size_t>(n));
        close(pipeFds[0]);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same run timed: the wall time in seconds, or a negative value when it failed.
inline double timedRun(const std::vector<std::string>& argv, std::string* out = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    if (run(argv, out) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace kbbench
