// qor-cmd's command line: the option table generated from the job schema, and the one job a
// command line describes.
#pragma once

#include "QorCmd/Cxxopts.h"
#include "QorCmd/Job.h"

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace QorCmd {

// Adds the option of the same name, kind, default and help text as property name of a schema
// "properties" object, `addedHelp` behind the description. Failures are the JSON library's exceptions.
void jsonSchemaPropToCxxOpts(cxxopts::Options& options, const std::string& name,
                             const nlohmann::ordered_json& properties, std::string_view addedHelp = {});

// The whole table in help order: hand-written options, then the job's and the recipe's
// properties as the schema lists them, then the informational options; positional mode and input.
cxxopts::Options buildOptionTable(const std::string& programName, const nlohmann::ordered_json& cliSchema);

// One job from the options given (defaults never count). A recipe is attached only when a recipe
// option was given. No input raises INVALID_ARGUMENT; an output size outside 1..2^31-1 raises
// INVALID_VALUE instead of wrapping to a plausible size.
Job jobFromOptions(const cxxopts::ParseResult& parsed);

} // namespace QorCmd
