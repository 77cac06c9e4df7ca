// The test process's environment variables and working folder, changed for the length of a test.
// ctest gives every case a process of its own, where a case that leaves them changed harms nobody; run
// as one process (by hand, under a debugger, shuffled) the next case would start in a folder the last
// one removed. Each scope puts back what was there before when it goes, also when the test stopped
// early. Declare it after the folders it names, so that it goes first.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace kbtest {

// An environment variable with `value` while the object lives (none: removed for that time); set() and
// unset() change it again in between, and the value from before the scope still comes back at its end.
class EnvironmentVariable {
public:
    EnvironmentVariable(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str()))
            previous_ = old;
        if (value)
            set(*value);
        else
            unset();
    }
    ~EnvironmentVariable() {
        if (previous_)
            set(*previous_);
        else
            unset();
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

    void set(const std::string& value) { ::setenv(name_.c_str(), value.c_str(), 1); }
    void unset() { ::unsetenv(name_.c_str()); }

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// An environment variable naming a folder, pointed at a folder of the test (made where missing).
class FolderVariable : public EnvironmentVariable {
public:
    FolderVariable(const char* name, const std::filesystem::path& folder)
        : EnvironmentVariable(name, made(folder)) {}

private:
    static std::string made(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        return folder.string();
    }
};

// The user's temporary folder, pointed at a folder of the test.
class TemporaryFolder : public FolderVariable {
public:
    explicit TemporaryFolder(const std::filesystem::path& folder) : FolderVariable("TMPDIR", folder) {}
};

// The user's data folder, where exports note their report folders until they end.
class DataFolder : public FolderVariable {
public:
    explicit DataFolder(const std::filesystem::path& folder) : FolderVariable("XDG_DATA_HOME", folder) {}
};

// The process's working folder, moved to `folder` while the object lives.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() {
        std::error_code ignored; // a destructor may not throw; the folder it came from is the build's
        std::filesystem::current_path(previous_, ignored);
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path previous_;
};

} // namespace kbtest
