// The option table built from the command-line schema, and the job read from a parse.
#include "QorCmd/OptionTable.h"

#include "QorCmd/Logger.h"
#include "Result.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace QorCmd {

namespace {

// Turns the command-line schema into a cxxopts option table, and a finished parse into a Job.
// Building the table maps each schema property to a value type; reading the job asks for the same
// types again, so a schema type and the field it fills must agree or the read throws. Fields are
// copied only when the user gave the option: cxxopts does not count defaults, so an option left
// out keeps what Job or Recipe starts with. The exception is the mode, which is read without that
// check.
template <typename T> void copyIfGiven(const cxxopts::ParseResult& parsed, const char* name, T& field) {
    if (parsed.count(name) > 0)
        field = parsed[name].as<T>();
}

// Chosen over the general template for optional fields, so that T is the inner type: a
// std::optional<std::string> field is read with as<std::string>(), the type the table stores.
template <typename T>
void copyIfGiven(const cxxopts::ParseResult& parsed, const char* name, std::optional<T>& field) {
    if (parsed.count(name) > 0)
        field = parsed[name].as<T>();
}

// Returns nothing when the option was not given, even if the schema has a default for it.
std::optional<std::int32_t> outputSize(const cxxopts::ParseResult& parsed, const char* name) {
    if (parsed.count(name) == 0)
        return std::nullopt;
    // Read as 64 bits, the type the table gives integers, so the range is checked before
    // narrowing: 2147483647 passes, while 0 and 2147483648 are refused.
    const std::int64_t value = parsed[name].as<std::int64_t>();
    if (value < 1 || value > std::numeric_limits<std::int32_t>::max())
        QORLIB_THROW(QorLib::ErrorCode::INVALID_VALUE,
                     "Invalid value " << value << " for '--" << name << "'");
    return static_cast<std::int32_t>(value);
}

// Must name every option that jobFromOptions copies into the recipe. One left out here would be
// ignored when given alone, because the job is returned before the recipe is read.
constexpr const char* kRecipeOptions[] = {"start",          "duration",           "parameters",
                                          "deflip",         "desqueeze",          "embedded-look",
                                          "zorv-look-file", "target-colorspace",  "video-codec",
                                          "no-squash-json", "metadata-overrides", "letterbox-size",
                                          "output-width",   "output-height",      "skip-metadata",
                                          "skip-video",     "skip-audio",         "skip-look"};

// The mode's other words, which the schema's description of the modes leaves out.
constexpr std::string_view kModeWordsHelp =
    "\n\n'trim' and 'mxf-recovery': 'copy' under the names of two of its uses. 'trim' copies the frames from "
    "'start' on, 'duration' of them; 'mxf-recovery' copies a clip whose recording was not finished (the "
    "camera lost power while recording) into a finished MXF file with every whole frame. A job file names "
    "'mxf-recovery' as a mode too; 'trim' is a word of the command line only.";

} // namespace

// Adds one option named after a schema property. A property without "description" or "type" raises
// from at(); only "default" may be absent.
void jsonSchemaPropToCxxOpts(cxxopts::Options& options, const std::string& name,
                             const nlohmann::ordered_json& properties, std::string_view addedHelp) {
    const nlohmann::ordered_json& property = properties.at(name);
    const std::string help = property.at("description").get<std::string>() + std::string(addedHelp) + "\n";

    std::shared_ptr<cxxopts::Value> value;
    const nlohmann::ordered_json& type = property.at("type");
    if (type == "integer") {
        value = cxxopts::value<std::int64_t>();
    } else if (type == "boolean") {
        // A cxxopts bool needs no argument: the bare option means true, and false has to be
        // written as "--name=false".
        value = cxxopts::value<bool>();
    } else if (type == "string") {
        value = cxxopts::value<std::string>();
    } else if (type == "array") {
        // Repeating the option appends to the list, and cxxopts by default also splits one
        // argument at commas, so "a,b" gives two entries.
        value = cxxopts::value<std::vector<std::string>>();
    } else {
        // Reached by a type such as "number", or by a list of types. The option still works as
        // text, and the warning is dropped if logging is not set up yet.
        qorLibLogger().log(
            QorLib::LogLevel::Warning,
            ("Unexpected type '" + type.dump() + "' in JSON schema. Mapping to std::string.").c_str(),
            __FILE__, __LINE__);
        value = cxxopts::value<std::string>();
    }

    if (property.contains("default")) {
        const nlohmann::ordered_json& fallback = property.at("default");
        // cxxopts parses the default from text as if it had been typed. Strings are taken raw
        // because dump() would put quotes around them, while false becomes "false" and 24 becomes
        // "24".
        value->default_value(fallback.is_string() ? fallback.get<std::string>() : fallback.dump());
    }
    options.add_options()(name, help, value);
}

cxxopts::Options buildOptionTable(const std::string& programName, const nlohmann::ordered_json& cliSchema) {
    cxxopts::Options options(programName, "Qormark Command-Line");
    options.add_options()(
        "cli",
        "A list of 'input'/'recipe'/'output' combinations (i.e. the cli defining a render queue) to be "
        "processed. If a 'cli' json is provided, only a selection of the 'render-platform' is allowed. All "
        "additional arguments except 'render-platform' will be ignored.\nArgument must be a path to a JSON "
        "file "
        "that is valid against the 'cli.schema.json' schema definition.\n",
        cxxopts::value<std::string>())("render-platform",
                                       "Platform used in 'process' mode. Can be 'cpu', 'cuda', 'metal', "
                                       "'opencl' or 'auto', always using the "
                                       "fastest processing platform available.\n",
                                       cxxopts::value<std::string>()->default_value("auto"))(
        "render-device",
        "Index of the device to be used for rendering images on the specified 'render-platform'. The default "
        "of "
        "-1 selects the best available one for the chosen platform.\n",
        cxxopts::value<std::int32_t>()->default_value("-1"));

    const auto& jobProperties = cliSchema.at("properties").at("jobs").at("items").at("properties");
    jsonSchemaPropToCxxOpts(options, "mode", jobProperties, kModeWordsHelp);
    for (const char* name : {"input", "output"})
        jsonSchemaPropToCxxOpts(options, name, jobProperties);
    const auto& recipeProperties = cliSchema.at("recipe").at("properties");
    // Every recipe property becomes an option in the schema's own order, which ordered_json keeps.
    // A new property shows up here by itself, but reaches the job only once kRecipeOptions and
    // jobFromOptions know it.
    for (const auto& item : recipeProperties.items())
        jsonSchemaPropToCxxOpts(options, item.key(), recipeProperties);

    options.add_options()(
        "ls-target-colorspaces",
        "List available values for the 'target-colorspace' given a single 'input' clip with or without "
        "additional arguments.\n",
        cxxopts::value<bool>()->default_value("false"))(
        "ls-devices", "List available rendering devices for the specified 'render-platform'.\n",
        cxxopts::value<bool>()->default_value("false"))(
        "logpath",
        "Path to the file where the application's command-line output will be logged into. Stating an empty "
        "path (--logpath \"\") will omit the creation of any log file.\n",
        cxxopts::value<std::string>()->default_value("qor.log"))(
        "verbose",
        "Sets level of verbosity. Possible are:\n'info': infos, warnings and errors will be "
        "logged\n'warning': "
        "warnings and errors will be logged\n'error': only errors will be logged\n'quiet': nothing will be "
        "logged\n",
        cxxopts::value<std::string>()->default_value("info"))(
        "version", "Print version numbers of qorcmd and the libraries it uses.\n",
        cxxopts::value<bool>()->default_value("false"))("help", "Print this help information.\n");

    // The first bare word fills the mode, and the rest go to the input list: "process a.mxf b.mxf"
    // gives mode "process" and two inputs. With --mode given by name, the first bare word is
    // already an input.
    options.parse_positional({"mode", "input"});
    options.positional_help("<mode> <input>");
    options.show_positional_help();
    options.set_width(120);
    return options;
}

Job jobFromOptions(const cxxopts::ParseResult& parsed) {
    Job job;
    // With no mode given, this read relies on the schema's default for it and throws if there is
    // none.
    job.mode = from_json<Mode>(parsed["mode"].as<std::string>());
    if (parsed.count("input") == 0)
        QORLIB_THROW(QorLib::ErrorCode::INVALID_ARGUMENT,
                     "No input clips given. Please specify via '--input ...'!");
    job.input = parsed["input"].as<std::vector<std::string>>();
    copyIfGiven(parsed, "output", job.output);

    bool anyRecipeOption = false;
    for (const char* name : kRecipeOptions)
        anyRecipeOption = anyRecipeOption || parsed.count(name) > 0;
    // With no recipe option given, job.recipe stays as Job made it. Being given is what counts,
    // not the value: "--deflip=false" still builds a recipe.
    if (!anyRecipeOption)
        return job;

    Recipe recipe;
    copyIfGiven(parsed, "start", recipe.start);
    copyIfGiven(parsed, "duration", recipe.duration);
    copyIfGiven(parsed, "parameters", recipe.parameters);
    copyIfGiven(parsed, "deflip", recipe.deflip);
    copyIfGiven(parsed, "desqueeze", recipe.desqueeze);
    copyIfGiven(parsed, "embedded-look", recipe.embeddedLook);
    copyIfGiven(parsed, "zorv-look-file", recipe.zorvLookFile);
    copyIfGiven(parsed, "target-colorspace", recipe.targetColorspace);
    copyIfGiven(parsed, "video-codec", recipe.videoCodec);
    // The option is the negative of the field: a bare "--no-squash-json" sets squashJson to false,
    // "--no-squash-json=false" sets it to true, and leaving it out keeps the Recipe's own default.
    if (parsed.count("no-squash-json") > 0)
        recipe.squashJson = !parsed["no-squash-json"].as<bool>();
    copyIfGiven(parsed, "metadata-overrides", recipe.metadataOverrides);
    copyIfGiven(parsed, "letterbox-size", recipe.letterboxSize);
    // Both sizes go through the range check, so a bad one raises here and no job is returned.
    recipe.outputWidth = outputSize(parsed, "output-width");
    recipe.outputHeight = outputSize(parsed, "output-height");
    copyIfGiven(parsed, "skip-metadata", recipe.skipMetadata);
    copyIfGiven(parsed, "skip-video", recipe.skipVideo);
    copyIfGiven(parsed, "skip-audio", recipe.skipAudio);
    copyIfGiven(parsed, "skip-look", recipe.skipLook);
    job.recipe = recipe;
    return job;
}

} // namespace QorCmd
