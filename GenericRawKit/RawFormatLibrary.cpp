// Text values of the kit availability states.
#include "GenericRawKit/RawFormatLibrary.h"

#include "GenericRawKit/RawRecordJson.h"

#include <array>
#include <utility>

namespace kb {

namespace {
constexpr std::array<std::pair<RawLibraryAvailability, std::string_view>, 6> kAvailabilityTexts{{
    {RawLibraryAvailability::available, "available"},
    {RawLibraryAvailability::notInstalled, "notInstalled"},
    {RawLibraryAvailability::unsupportedPlatform, "unsupportedPlatform"},
    {RawLibraryAvailability::incompatibleVersion, "incompatibleVersion"},
    {RawLibraryAvailability::failedToLoad, "failedToLoad"},
    {RawLibraryAvailability::disabledByUser, "disabledByUser"},
}};
} // namespace

std::string_view toText(RawLibraryAvailability v) {
    for (const auto& [value, text] : kAvailabilityTexts)
        if (value == v)
            return text;
    return "available";
}

std::optional<RawLibraryAvailability> rawLibraryAvailabilityFromText(std::string_view text) {
    for (const auto& [value, t] : kAvailabilityTexts)
        if (t == text)
            return value;
    return std::nullopt;
}

void to_json(nlohmann::json& j, RawLibraryAvailability v) {
    j = std::string(toText(v));
}

void from_json(const nlohmann::json& j, RawLibraryAvailability& v) {
    auto parsed = rawLibraryAvailabilityFromText(recordjson::asText(j, "availability"));
    if (!parsed)
        throw RawRecordDecodeError("unknown availability");
    v = *parsed;
}

} // namespace kb
