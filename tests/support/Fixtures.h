// Media fixtures made at test time with the outside tools (ffmpeg and friends).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace kbtest {

// True when `tool` is an executable on PATH.
bool haveTool(const std::string& tool);
// The first of `tools` that is not on PATH; nothing when all are (for GTEST_SKIP).
inline std::optional<std::string> missingTool(std::initializer_list<const char*> tools) {
    for (const char* tool : tools)
        if (!haveTool(tool))
            return tool;
    return std::nullopt;
}

// Runs a program with arguments (no shell), standard input from /dev/null.
// Returns its exit status; standard output is captured into `out` when given.
int runProgram(const std::vector<std::string>& argv, std::string* out = nullptr);

// Makes a short clip with ffmpeg's test sources. `extraArgs` are placed before
// the output path (codec, container, metadata options). Throws on failure.
std::filesystem::path makeClip(const std::filesystem::path& output,
                               const std::vector<std::string>& extraArgs = {}, double seconds = 1.0,
                               const std::string& size = "320x240", int rate = 25, bool withAudio = true);

// The build folder and source folder, from the environment ctest sets.
std::filesystem::path buildDir();
std::filesystem::path sourceDir();

} // namespace kbtest
