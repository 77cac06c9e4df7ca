// Job, recipe and mode readers and writers of the job file.
#include "QorCmd/Job.h"

#include "QorCmd/CliSchema.h"
#include "QorCmd/ValidateJson.h"
#include "Result.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace QorCmd {

namespace {

// Reading order matters: the first matching word wins, and several words read as copy.
constexpr std::array<std::pair<std::string_view, Mode>, 8> kModeWords{{
    {"verify", Mode::verify},
    {"dump", Mode::dump},
    {"assemble", Mode::assemble},
    {"export", Mode::exportData},
    {"copy", Mode::copy},
    {"trim", Mode::copy},
    {"mxf-recovery", Mode::copy},
    {"process", Mode::process},
}};

// An absent key keeps the field's default. A key that is present must have the right type: null
// counts as present, and reading it into a bool or a number raises the JSON library's type error.
template <typename T> void readIfPresent(const nlohmann::ordered_json& json, const char* key, T& field) {
    if (json.contains(key))
        field = json.at(key).get<T>();
}

// Overload resolution prefers this more specialised form for optional fields, so T is the inner
// type and the JSON value is read as a plain string, number or bool.
template <typename T>
void readIfPresent(const nlohmann::ordered_json& json, const char* key, std::optional<T>& field) {
    if (json.contains(key))
        field = json.at(key).get<T>();
}

// Takes strings only, which is why to_json tests the optional numbers and the optional bool by
// hand.
void writeIfPresent(nlohmann::ordered_json& json, const char* key, const std::optional<std::string>& field) {
    if (field)
        json[key] = *field;
}

} // namespace

template <> Mode from_json<Mode>(const nlohmann::ordered_json& json) {
    // Words are compared exactly, case included. The is_string test must come before get_ref,
    // which raises a type error on other values; with it, the number 7 ends in "Unknown mode: 7".
    for (const auto& [word, mode] : kModeWords)
        if (json.is_string() && json.get_ref<const std::string&>() == word)
            return mode;
    QORLIB_THROW(QorLib::ErrorCode::INVALID_ARGUMENT, "Unknown mode: " << json.dump());
}

// Starts from the defaults of Recipe and overwrites what the JSON names: {"start": 10} gives start
// 10 and duration -1. Keys it does not know are passed over without an error.
template <> Recipe from_json<Recipe>(const nlohmann::ordered_json& json) {
    Recipe recipe;
    readIfPresent(json, "start", recipe.start);
    readIfPresent(json, "duration", recipe.duration);
    readIfPresent(json, "parameters", recipe.parameters);
    readIfPresent(json, "deflip", recipe.deflip);
    readIfPresent(json, "desqueeze", recipe.desqueeze);
    readIfPresent(json, "embedded-look", recipe.embeddedLook);
    readIfPresent(json, "zorv-look-file", recipe.zorvLookFile);
    readIfPresent(json, "target-colorspace", recipe.targetColorspace);
    readIfPresent(json, "video-codec", recipe.videoCodec);
    readIfPresent(json, "metadata-source", recipe.metadataSource);
    readIfPresent(json, "video-source", recipe.videoSource);
    readIfPresent(json, "audio-source", recipe.audioSource);
    readIfPresent(json, "metadata-overrides", recipe.metadataOverrides);
    readIfPresent(json, "letterbox-size", recipe.letterboxSize);
    readIfPresent(json, "output-width", recipe.outputWidth);
    readIfPresent(json, "output-height", recipe.outputHeight);
    readIfPresent(json, "skip-audio", recipe.skipAudio);
    readIfPresent(json, "skip-look", recipe.skipLook);
    readIfPresent(json, "skip-metadata", recipe.skipMetadata);
    readIfPresent(json, "skip-video", recipe.skipVideo);
    readIfPresent(json, "squash-json", recipe.squashJson);
    // Read last, so it wins over "squash-json".
    if (json.contains("no-squash-json"))
        recipe.squashJson = !json.at("no-squash-json").get<bool>();
    return recipe;
}

template <> Job from_json<Job>(const nlohmann::ordered_json& json) {
    if (!json.is_object())
        QORLIB_THROW(QorLib::ErrorCode::INVALID_ARGUMENT, "A job must be a JSON object, not " << json.dump());
    // Tested ahead of the reads below so that the error can name the key and show an example. Only
    // the first one missing is reported, so an empty object complains about "mode".
    for (const char* key : {"mode", "input", "output"})
        if (!json.contains(key))
            QORLIB_THROW(QorLib::ErrorCode::INVALID_ARGUMENT,
                         "The job lacks the key \"" << key << "\" (e.g. \"" << key << "\": "
                                                    << (std::string_view(key) == "input"  ? "[\"clip.mxf\"]"
                                                        : std::string_view(key) == "mode" ? "\"verify\""
                                                                                          : "\"\"")
                                                    << ").");
    Job job;
    job.mode = from_json<Mode>(json.at("mode"));
    // Needs an array of strings; a bare string raises the JSON library's type error.
    job.input = json.at("input").get<std::vector<std::string>>();
    job.output = json.at("output").get<std::string>();
    // Without the key the recipe stays absent, which differs from a recipe holding only defaults:
    // to_json leaves the first out and writes the second in full.
    if (json.contains("recipe"))
        job.recipe = from_json<Recipe>(json.at("recipe"));
    return job;
}

// Gives one word per mode, so a job read as "trim" or "mxf-recovery" is written back as "copy".
nlohmann::ordered_json to_json(Mode mode) {
    switch (mode) {
    case Mode::verify:
        return "verify";
    case Mode::dump:
        return "dump";
    case Mode::assemble:
        return "assemble";
    case Mode::exportData:
        return "export";
    case Mode::copy:
        return "copy";
    case Mode::process:
        return "process";
    }
    return nullptr;
}

// Counterpart of from_json<Recipe>: the keys must be spelled alike in both, and a field added to
// one needs adding to the other, or it is lost when a job is written and read back. The ordered
// JSON type keeps the keys in the sequence written here.
nlohmann::ordered_json to_json(const Recipe& recipe) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["start"] = recipe.start;
    json["duration"] = recipe.duration;
    json["deflip"] = recipe.deflip;
    json["desqueeze"] = recipe.desqueeze;
    json["embedded-look"] = recipe.embeddedLook;
    writeIfPresent(json, "parameters", recipe.parameters);
    writeIfPresent(json, "zorv-look-file", recipe.zorvLookFile);
    writeIfPresent(json, "target-colorspace", recipe.targetColorspace);
    writeIfPresent(json, "video-codec", recipe.videoCodec);
    writeIfPresent(json, "metadata-source", recipe.metadataSource);
    writeIfPresent(json, "video-source", recipe.videoSource);
    writeIfPresent(json, "audio-source", recipe.audioSource);
    writeIfPresent(json, "metadata-overrides", recipe.metadataOverrides);
    writeIfPresent(json, "letterbox-size", recipe.letterboxSize);
    // Left out when unset, so that reading the job back gives an unset width and not 0.
    if (recipe.outputWidth)
        json["output-width"] = *recipe.outputWidth;
    if (recipe.outputHeight)
        json["output-height"] = *recipe.outputHeight;
    json["skip-audio"] = recipe.skipAudio;
    json["skip-look"] = recipe.skipLook;
    json["skip-metadata"] = recipe.skipMetadata;
    json["skip-video"] = recipe.skipVideo;
    // The job file knows the option only as "no-squash-json": its false value is the squashed export.
    if (recipe.squashJson)
        json["no-squash-json"] = !*recipe.squashJson;
    return json;
}

nlohmann::ordered_json to_json(const Job& job) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["mode"] = to_json(job.mode);
    json["input"] = job.input;
    json["output"] = job.output;
    if (job.recipe)
        json["recipe"] = to_json(*job.recipe);
    return json;
}

// Works on a copy, so the caller's job keeps its repeated inputs and its original path bytes.
void validateCommandLineJob(const Job& job) {
    // An input given twice on a command line is read once (the processor names the repeat): the schema's
    // rule of distinct inputs holds for the job as it is run.
    Job run = job;
    // Keeps the first occurrence and the order: "a", "b", "a" becomes "a", "b". The comparison is
    // by text, so "a" and "./a" count as two inputs.
    std::vector<std::string> distinct;
    for (const std::string& input : run.input)
        if (std::find(distinct.begin(), distinct.end(), input) == distinct.end())
            distinct.push_back(input);
    run.input = std::move(distinct);
    // Paths are any bytes the file system holds; the schema only looks at their presence and length.
    const nlohmann::json sorted = nlohmann::json::parse(
        to_json(run).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    // Wraps the job in the shape of a job file, {"jobs": [job]}. json::array is spelled out
    // because bare braces around a single JSON value may be taken as that value itself and not as
    // a list.
    const nlohmann::json document = {{"jobs", nlohmann::json::array({sorted})}};
    // This dump uses the strict default, which throws on invalid UTF-8; the replacement made above
    // has already removed such bytes.
    validateJson(document.dump(), cliSchemaJson);
}

} // namespace QorCmd
