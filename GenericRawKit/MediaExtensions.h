// The file extensions (lower case, no dot) of the media a scan knows, written once for the kits and the
// application: each extension stands in one group, and every other list is joined from groups.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace kb::mediaext {

template <std::size_t N> using Extensions = std::array<std::string_view, N>;

// The lists one after the other, in order.
template <std::size_t... N> consteval Extensions<(N + ...)> joined(const Extensions<N>&... lists) {
    Extensions<(N + ...)> out{};
    auto at = out.begin();
    ((at = std::copy(lists.begin(), lists.end(), at)), ...);
    return out;
}

// `list` without the extensions of `left`, in order; each of them must be in `list` once.
template <std::size_t N, std::size_t M>
consteval Extensions<N - M> without(const Extensions<N>& list, const Extensions<M>& left) {
    Extensions<N - M> out{};
    std::size_t at = 0;
    for (std::string_view extension : list) {
        if (std::find(left.begin(), left.end(), extension) != left.end())
            continue;
        if (at == out.size())
            throw "an extension to leave out is not in the list";
        out[at++] = extension;
    }
    if (at != out.size())
        throw "an extension to leave out is not in the list";
    return out;
}

// Whether the list holds the extension.
template <std::size_t N> constexpr bool holds(const Extensions<N>& list, std::string_view extension) {
    return std::find(list.begin(), list.end(), extension) != list.end();
}

inline constexpr std::string_view mxf = "mxf";
inline constexpr std::string_view avi = "avi";
inline constexpr std::string_view braw = "braw";
inline constexpr std::string_view r3d = "r3d";
inline constexpr std::string_view nev = "nev";
inline constexpr std::string_view dng = "dng";

// QuickTime-family movies.
inline constexpr Extensions<3> kQuickTimeExtensions{"mov", "mp4", "m4v"};
// Movies in a general-purpose container.
inline constexpr Extensions<4> kContainerVideoExtensions = joined(kQuickTimeExtensions, Extensions<1>{mxf});
// MPEG transport streams.
inline constexpr Extensions<2> kTransportStreamExtensions{"mts", "m2ts"};
// Every movie the platform's media framework opens.
inline constexpr Extensions<7> kMovieExtensions =
    joined(kContainerVideoExtensions, Extensions<1>{avi}, kTransportStreamExtensions);
// RAW formats that a format kit reads.
inline constexpr Extensions<7> kKitRawExtensions{braw, r3d, "cvr", "cvx", "crm", "rmf", nev};
// RAW formats with no reader of their own: named from the extension, described by the outside tools.
inline constexpr Extensions<3> kUndecodedRawExtensions{"zraw", "krw", "cine"};
// Image sequences: one file a frame.
inline constexpr Extensions<3> kSequenceExtensions{"dpx", "exr", dng};
// Sound only.
inline constexpr Extensions<2> kAudioExtensions{"wav", "bwf"};

// Every RAW camera format.
inline constexpr Extensions<11> kRawExtensions =
    joined(kKitRawExtensions, Extensions<1>{dng}, kUndecodedRawExtensions);
// Every extension a scan lists as a clip: movies, RAW clips, image sequences and audio.
inline constexpr Extensions<22> kClipExtensions =
    joined(kContainerVideoExtensions, kKitRawExtensions, kTransportStreamExtensions, Extensions<1>{avi},
           kSequenceExtensions, kUndecodedRawExtensions, kAudioExtensions);

} // namespace kb::mediaext
