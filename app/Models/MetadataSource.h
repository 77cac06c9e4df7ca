// Where a metadata value came from: the origins, their display texts and their trust ranks.
#pragma once

#include "Support/JsonCoding.h"

#include <cstdint>
#include <string_view>

namespace kb {

// Where a value came from. Raw value = case name.
enum class MetadataSource {
    avFoundation,
    ffprobe,
    mediaInfo,
    exifTool,
    sonyRTMD,
    sonyXOCN,
    blackmagicBRAW,
    zorvMetadata,
    redR3D,
    canonRAW,
    nikonNRAW,
    panasonicRAW,
    proResRAW,
    canonMetadata,
    panasonicMetadata,
    nikonMetadata,
    fujifilmMetadata,
    djiMetadata,
    goproMetadata,
    heuristic,
    sidecar,
    cameraHeuristic,
    rawSDK,
    userOverride,
};

// The text people read ("Sony RTMD/KLV"); never parsed back.
std::string_view displayName(MetadataSource source);

// The origins that read a RAW clip with its maker's decoder (or the generic RAW SDK path): their
// values override what the container tools found.
bool isRawSdkSource(MetadataSource source);

// Trust rank of each origin; larger wins. A fixed table, not a computation.
namespace MetadataSourcePriority {
std::int64_t priority(MetadataSource source);
}

template <> struct EnumTable<MetadataSource> {
    using E = MetadataSource;
    static constexpr std::array<EnumEntry<E>, 24> entries{{
        {E::avFoundation, "avFoundation"},
        {E::ffprobe, "ffprobe"},
        {E::mediaInfo, "mediaInfo"},
        {E::exifTool, "exifTool"},
        {E::sonyRTMD, "sonyRTMD"},
        {E::sonyXOCN, "sonyXOCN"},
        {E::blackmagicBRAW, "blackmagicBRAW"},
        {E::zorvMetadata, "zorvMetadata"},
        {E::redR3D, "redR3D"},
        {E::canonRAW, "canonRAW"},
        {E::nikonNRAW, "nikonNRAW"},
        {E::panasonicRAW, "panasonicRAW"},
        {E::proResRAW, "proResRAW"},
        {E::canonMetadata, "canonMetadata"},
        {E::panasonicMetadata, "panasonicMetadata"},
        {E::nikonMetadata, "nikonMetadata"},
        {E::fujifilmMetadata, "fujifilmMetadata"},
        {E::djiMetadata, "djiMetadata"},
        {E::goproMetadata, "goproMetadata"},
        {E::heuristic, "heuristic"},
        {E::sidecar, "sidecar"},
        {E::cameraHeuristic, "cameraHeuristic"},
        {E::rawSDK, "rawSDK"},
        {E::userOverride, "userOverride"},
    }};
};

} // namespace kb
