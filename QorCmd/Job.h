// A job of qor-cmd (mode, inputs, recipe, output) and its JSON form in the job file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace QorCmd {

enum class Mode : std::uint8_t { verify = 0, dump = 1, assemble = 2, exportData = 3, copy = 4, process = 5 };

struct Recipe {
    std::int64_t start = 0;
    std::int64_t duration = -1; // -1: every frame from start on
    std::optional<std::string> parameters;
    bool deflip = false;
    bool desqueeze = false;
    bool embeddedLook = false;
    std::optional<std::string> zorvLookFile;
    std::optional<std::string> targetColorspace;
    std::optional<std::string> videoCodec;
    // Read and written for older job files; the schema admits none of the three.
    std::optional<std::string> metadataSource;
    std::optional<std::string> videoSource;
    std::optional<std::string> audioSource;
    std::optional<std::string> metadataOverrides;
    std::optional<std::string> letterboxSize;
    std::optional<std::int32_t> outputWidth;
    std::optional<std::int32_t> outputHeight;
    bool skipAudio = false;
    bool skipLook = false;
    bool skipMetadata = false;
    bool skipVideo = false;
    // Absent: the export's own default.
    std::optional<bool> squashJson;

    bool operator==(const Recipe&) const = default;
};

struct Job {
    Mode mode = Mode::verify;
    std::vector<std::string> input;
    std::optional<Recipe> recipe;
    std::string output; // empty when a command line names none

    bool operator==(const Job&) const = default;
};

template <typename T> T from_json(const nlohmann::ordered_json& json);

// "verify", "dump", "assemble", "export", "copy"/"trim"/"mxf-recovery", "process"; anything else
// raises INVALID_ARGUMENT "Unknown mode: <the value as JSON>".
template <> Mode from_json<Mode>(const nlohmann::ordered_json& json);
template <> Recipe from_json<Recipe>(const nlohmann::ordered_json& json);
// "mode", "input" and "output" must be present ("output" although the schema does not require it);
// a missing key is named in the INVALID_ARGUMENT error.
template <> Job from_json<Job>(const nlohmann::ordered_json& json);

// A mode outside the enumeration is written as null.
nlohmann::ordered_json to_json(Mode mode);
// Writes the defaults explicitly and leaves absent optional fields out.
nlohmann::ordered_json to_json(const Recipe& recipe);
nlohmann::ordered_json to_json(const Job& job);

// The check of a job built from command-line options: {"jobs": [job]} against the schema.
void validateCommandLineJob(const Job& job);

} // namespace QorCmd
