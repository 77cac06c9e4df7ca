// Reading and checking the overrides file.
#include "Input/Overrides.h"

#include "Result.h"
#include "Json/JsonSchemaStore.h"
#include "Json/SchemaLookup.h"

#include <nlohmann/json.hpp>

namespace QorLib::Static {

namespace {

// Turns the text of an overrides file into an Overrides value. overridesFromJson checks the text
// against the schema first; get_to then reaches from_json by argument-dependent lookup, and that
// fills the members through readOptional. An absent or null key resets its member, so filling a
// value that was used before leaves nothing of its old content.
template <typename T> void readOptional(const nlohmann::json& j, const char* key, std::optional<T>& out) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        out.reset();
    else
        out = it->get<T>();
}

} // namespace

void from_json(const nlohmann::json& j, Overrides& value) {
    readOptional(j, "cinematographer", value.cinematographer);
    readOptional(j, "circleTake", value.circleTake);
    readOptional(j, "clipStartFrameNumber", value.clipStartFrameNumber);
    readOptional(j, "director", value.director);
    readOptional(j, "episode", value.episode);
    const auto reversal = j.find("imageReversal");
    if (reversal == j.end() || reversal->is_null()) {
        value.imageReversal.reset();
    } else {
        // An object with only "horizontal" gives a set imageReversal whose vertical is empty, so
        // presence is kept apart for the pair and for each half.
        Sensor::ImageReversal r;
        readOptional(*reversal, "horizontal", r.horizontal);
        readOptional(*reversal, "vertical", r.vertical);
        value.imageReversal = r;
    }
    readOptional(j, "lensSqueezeFactor", value.lensSqueezeFactor);
    readOptional(j, "location", value.location);
    readOptional(j, "production", value.production);
    readOptional(j, "productionCompany", value.productionCompany);
    readOptional(j, "scene", value.scene);
    readOptional(j, "season", value.season);
    readOptional(j, "shootingDay", value.shootingDay);
    readOptional(j, "take", value.take);
    readOptional(j, "userInfo", value.userInfo);
}

} // namespace QorLib::Static

namespace QorLib::Input {

std::unique_ptr<Static::Overrides> overridesFromJson(std::string_view text) {
    std::vector<std::string> findings;
    // Validation collects its findings instead of stopping the read itself, so one exception can
    // report them together.
    JsonValidation::validateJson(text, JsonSchemaLookup::overridesName(), false, findings);
    if (!findings.empty()) {
        std::string message;
        for (const auto& finding : findings)
            message += finding + "\n";
        QORLIB_THROW(ErrorCode::INVALID_FORMAT, message);
    }
    auto overrides = std::make_unique<Static::Overrides>();
    // Parsed again here because the validation hands back findings only. If the conversion throws,
    // the unique_ptr frees the half-filled object.
    nlohmann::json::parse(text).get_to(*overrides);
    return overrides;
}

} // namespace QorLib::Input
