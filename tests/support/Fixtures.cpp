#include "Fixtures.h"

#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kbtest {

bool haveTool(const std::string& tool) {
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string p(path);
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((fs::path(dir) / tool).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

int runProgram(const std::vector<std::string>& argv, std::string* out) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(out ? fds[1] : devnull, 1);
        if (!out)
            ::dup2(devnull, 2);
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        if (out)
            out->append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

fs::path makeClip(const fs::path& output, const std::vector<std::string>& extraArgs, double seconds,
                  const std::string& size, int rate, bool withAudio) {
    std::vector<std::string> argv = {"ffmpeg",
                                     "-nostdin",
                                     "-loglevel",
                                     "error",
                                     "-y",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc2=size=" + size + ":rate=" + std::to_string(rate) +
                                         ":duration=" + std::to_string(seconds)};
    if (withAudio) {
        argv.insert(argv.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds)});
    }
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    argv.push_back(output.string());
    if (output.has_parent_path())
        fs::create_directories(output.parent_path());
    if (runProgram(argv) != 0)
        throw std::runtime_error("ffmpeg could not make " + output.string());
    return output;
}

// The environment wins; the folders the tests were built for stand in when a test runs without it.
fs::path buildDir() {
    const char* d = std::getenv("KB_BUILD_DIR");
    return d ? fs::path(d) : fs::path(KB_TEST_BUILD_DIR);
}

fs::path sourceDir() {
    const char* d = std::getenv("KB_SOURCE_DIR");
    return d ? fs::path(d) : fs::path(KB_TEST_SOURCE_DIR);
}

} // namespace kbtest
