// Display texts and trust ranks of the metadata origins.
#include "Models/MetadataSource.h"

#include <array>

namespace kb {

namespace {

struct SourceInfo {
    std::string_view displayName;
    std::int64_t priority;
};

// Indexed by case, in declaration order. The platform's media framework is FFmpeg's libraries here, and the
// user reads that name; the case keeps its stored name.
constexpr std::array<SourceInfo, 24> sourceInfo{{
    {"FFmpeg", 200},
    {"ffprobe", 300},
    {"MediaInfo", 250},
    {"ExifTool", 600},
    {"Sony RTMD/KLV", 600},
    {"Sony X-OCN", 700},
    {"Blackmagic BRAW", 700},
    {"ZORV metadata", 700},
    {"RED R3D", 700},
    {"Canon Cinema RAW", 700},
    {"Nikon N-RAW", 700},
    {"Panasonic RAW", 700},
    {"ProRes RAW", 700},
    {"Canon metadata", 600},
    {"Panasonic metadata", 600},
    {"Nikon metadata", 600},
    {"Fujifilm metadata", 600},
    {"DJI metadata", 600},
    {"GoPro metadata", 600},
    {"Heuristic", 100},
    {"Sidecar", 500},
    {"Camera/source heuristic", 100},
    {"RAW SDK", 700},
    {"User override", 900},
}};

const SourceInfo& infoFor(MetadataSource source) {
    return sourceInfo.at(static_cast<std::size_t>(source));
}

} // namespace

std::string_view displayName(MetadataSource source) {
    return infoFor(source).displayName;
}

bool isRawSdkSource(MetadataSource source) {
    switch (source) {
    case MetadataSource::sonyXOCN:
    case MetadataSource::blackmagicBRAW:
    case MetadataSource::zorvMetadata:
    case MetadataSource::redR3D:
    case MetadataSource::canonRAW:
    case MetadataSource::nikonNRAW:
    case MetadataSource::panasonicRAW:
    case MetadataSource::proResRAW:
    case MetadataSource::rawSDK:
        return true;
    default:
        return false;
    }
}

std::int64_t MetadataSourcePriority::priority(MetadataSource source) {
    return infoFor(source).priority;
}

} // namespace kb
