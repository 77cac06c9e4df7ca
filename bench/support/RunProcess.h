// Shared by the benchmark programs that run peer tools: one program run without a shell.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kbbench {

// Runs a program without a shell: standard input from /dev/null, standard output to a pipe when `out` is
// given, else to /dev/null. Returns its exit status, or -1 when it could not be started or did not exit.
// Every program a benchmark times, ours and the peers alike, is started this one way (posix_spawn), so
// that no side pays for a costlier start than the other.
inline int run(const std::vector<std::string>& argv, std::string* out = nullptr) {
    int pipeFds[2] = {-1, -1};
    if (out && pipe(pipeFds) != 0)
        return -1;
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (out) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        close(pipeFds[1]);
        char chunk[4096];
        ssize_t n;
        while (started == 0 && (n = read(pipeFds[0], chunk, sizeof chunk)) > 0)
            out->append(chunk, static_cast<size_t>(n));
        close(pipeFds[0]);
    }
    int status = 0;
    if (started != 0 || waitpid(pid, &status, 0) != pid)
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
