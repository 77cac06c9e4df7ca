// The file extensions (lower case, no dot) of the media a scan knows, written once for the kits and the
// application.
#pragma once

#include <array>
#include <string_view>

namespace kb::mediaext {

inline constexpr std::string_view braw = "braw";
inline constexpr std::string_view r3d = "r3d";

// Every extension a scan lists as a clip: movies, RAW clips, image sequences and audio.
inline constexpr std::array<std::string_view, 22> kClipExtensions{
    "mov", "mp4",  "m4v", "mxf", braw,  r3d,   "cvr",  "cvx", "crm",  "rmf", "nev",
    "mts", "m2ts", "avi", "dpx", "exr", "dng", "zraw", "krw", "cine", "wav", "bwf"};
// The RAW camera formats among them.
inline constexpr std::array<std::string_view, 11> kRawExtensions{braw,  r3d,   "cvr",  "cvx", "crm", "rmf",
                                                                 "nev", "dng", "zraw", "krw", "cine"};
// Movies in a general-purpose container.
inline constexpr std::array<std::string_view, 4> kContainerVideoExtensions{"mov", "mp4", "m4v", "mxf"};
// Image sequences: one file a frame.
inline constexpr std::array<std::string_view, 3> kSequenceExtensions{"dpx", "exr", "dng"};
// Sound only.
inline constexpr std::array<std::string_view, 2> kAudioExtensions{"wav", "bwf"};

} // namespace kb::mediaext
