// A temporary folder of fake command-line tools for the format kits' tests, and tool finders
// that look there first (or only there). Header-only: used by tests that link the kit layer.
#pragma once

#include "GenericRawKit/KitToolFinder.h"
#include "GenericRawKit/RawCLIProvider.h"
#include "TempDir.h"

#include <cstdlib>
#include <string>

namespace kbtest {

class FakeToolFolder {
public:
    const std::filesystem::path& path() const { return dir_.path(); }

    // A shell script named `name`; `body` follows "#!/bin/sh".
    std::filesystem::path add(const std::string& name, const std::string& body) {
        return writeScript(dir_ / name, body);
    }

    // A tool that appends its arguments, one a line, to <name>.args, prints `stdoutText` and exits
    // with `status`.
    std::filesystem::path addLogging(const std::string& name, const std::string& stdoutText, int status = 0) {
        const auto out = writeFile(dir_ / (name + ".out"), stdoutText);
        return add(name, "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                             (dir_ / (name + ".args")).string() + "'; done\ncat '" + out.string() +
                             "'\nexit " + std::to_string(status) + "\n");
    }

    // The arguments the tool logged, one a line.
    std::string loggedArguments(const std::string& name) const {
        const auto log = dir_ / (name + ".args");
        return std::filesystem::exists(log) ? readFile(log) : std::string();
    }

    // Only this folder: tools that are not faked here are missing.
    kb::KitToolFinder onlyHere() const {
        const auto folder = dir_.path();
        return [folder](std::string_view name) -> std::optional<std::filesystem::path> {
            const auto candidate = folder / std::string(name);
            if (kb::isExecutableFile(candidate))
                return candidate;
            return std::nullopt;
        };
    }

    // This folder first, then the real tool search over PATH (the real Debian tools).
    kb::KitToolFinder thenSystem() const {
        const auto folder = dir_.path();
        const char* path = std::getenv("PATH");
        const kb::RawCLIProvider system(std::nullopt, path ? std::optional<std::string>(path) : std::nullopt);
        return [folder, system](std::string_view name) -> std::optional<std::filesystem::path> {
            const auto candidate = folder / std::string(name);
            if (kb::isExecutableFile(candidate))
                return candidate;
            return system.url(name);
        };
    }

private:
    TempDir dir_;
};

} // namespace kbtest
