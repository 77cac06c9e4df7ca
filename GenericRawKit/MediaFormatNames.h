// The names of the media formats by file extension, written once for the scan, the reports and the metadata
// posters. Where these outputs name one format differently, the table holds each output's text.
#pragma once

#include "GenericRawKit/MediaExtensions.h"

#include <array>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace kb::mediaext {

// One row an extension. The report's and the poster's texts, where empty, are the nearest filled text on
// their left.
struct MediaFormatName {
    std::string_view extension;
    // A RAW format whose colour the scan knows from the extension alone: the format's name, which the scan
    // gives as the clip's colour space (and as its format, for the RAW formats without a reader).
    std::string_view raw;
    // The format the scan gives an image-sequence or audio file (and the colour space of DPX and EXR).
    std::string_view file;
    // The report's container name ("Movie" for an extension without any text).
    std::string_view report;
    // The metadata poster's title.
    std::string_view poster;
};

inline constexpr auto kMediaFormatNames = std::to_array<MediaFormatName>({
    {"mov", "", "", "QuickTime movie", ""},
    {"mp4", "", "", "MPEG-4 movie", ""},
    {"m4v", "", "", "MPEG-4 movie", ""},
    {mxf, "", "", "MXF movie", "MXF"},
    {avi, "", "", "AVI movie", ""},
    {"mts", "", "", "MPEG transport stream", ""},
    {"m2ts", "", "", "MPEG transport stream", ""},
    {braw, "Blackmagic RAW", "", "", ""},
    // The report and the poster name R3D files by their extension.
    {r3d, "REDCODE RAW", "", "RED R3D", ""},
    {"cvr", "ZORVRAW", "", "", ""},
    // The frame files' second extension: named like the first, though its colour is not known from it.
    {"cvx", "", "", "ZORVRAW", ""},
    {"crm", "Canon Cinema RAW Light", "", "", ""},
    {"rmf", "Canon Cinema RAW Light", "", "", ""},
    {"zraw", "Z CAM ZRAW", "", "", ""},
    {"krw", "Kinefinity RAW", "", "", ""},
    {"cine", "Phantom Cine", "", "", ""},
    // A RAW format and an image sequence at once: the colour space names the format, the rest the sequence.
    {dng, "CinemaDNG", "CinemaDNG image sequence", "", ""},
    {"dpx", "", "DPX image sequence", "", ""},
    {"exr", "", "OpenEXR image sequence", "", ""},
    // The poster capitalises its title; the report spells the broadcast variant out.
    {"wav", "", "WAV audio", "", "WAV Audio"},
    {"bwf", "", "Broadcast Wave", "Broadcast WAV audio", "Broadcast Wave"},
});

namespace detail {

constexpr const MediaFormatName* formatRow(std::string_view extension) {
    for (const auto& row : kMediaFormatNames)
        if (row.extension == extension)
            return &row;
    return nullptr;
}

constexpr std::optional<std::string_view> firstFilled(std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts)
        if (!text.empty())
            return text;
    return std::nullopt;
}

} // namespace detail

// The name of the RAW format with this extension (lower case, no dot); none for any other extension.
constexpr std::optional<std::string_view> rawFormatName(std::string_view extension) {
    const auto* row = detail::formatRow(extension);
    return row ? detail::firstFilled({row->raw}) : std::nullopt;
}

// The format the scan gives an image-sequence or audio file with this extension; none for any other.
constexpr std::optional<std::string_view> fileFormatName(std::string_view extension) {
    const auto* row = detail::formatRow(extension);
    return row ? detail::firstFilled({row->file}) : std::nullopt;
}

// The report's container name of a file with this extension; none where the report says "Movie".
constexpr std::optional<std::string_view> reportFormatName(std::string_view extension) {
    const auto* row = detail::formatRow(extension);
    return row ? detail::firstFilled({row->report, row->file, row->raw}) : std::nullopt;
}

// The metadata poster's title for this extension; none for an extension without a name.
constexpr std::optional<std::string_view> posterFormatName(std::string_view extension) {
    const auto* row = detail::formatRow(extension);
    return row ? detail::firstFilled({row->poster, row->report, row->file, row->raw}) : std::nullopt;
}

} // namespace kb::mediaext
