// The RAW camera formats' names by file extension, written once for the scan's colour detection and the
// reports.
#pragma once

#include "GenericRawKit/MediaExtensions.h"

#include <array>
#include <optional>
#include <string_view>

namespace kb::mediaext {

struct RawFormatName {
    std::string_view extension;
    std::string_view name;
};

// The RAW formats a clip's colour is known of from its extension alone, each with the format's name.
inline constexpr std::array<RawFormatName, 9> kRawFormatNames{{
    {braw, "Blackmagic RAW"},
    {r3d, "REDCODE RAW"},
    {"cvr", "ZORVRAW"},
    {"crm", "Canon Cinema RAW Light"},
    {"rmf", "Canon Cinema RAW Light"},
    {"dng", "CinemaDNG"},
    {"zraw", "Z CAM ZRAW"},
    {"krw", "Kinefinity RAW"},
    {"cine", "Phantom Cine"},
}};

// The name of the RAW format with this extension (lower case, no dot); none for an extension not in the
// table.
constexpr std::optional<std::string_view> rawFormatName(std::string_view extension) {
    for (const auto& format : kRawFormatNames)
        if (format.extension == extension)
            return format.name;
    return std::nullopt;
}

} // namespace kb::mediaext
