// The camera metadata of a clip and of one frame as OpenEXR header attributes, and back.
#pragma once

#include "Metadata/CameraMetadata.h"

#include <cstdint>

#include <OpenEXR/ImfHeader.h>

namespace QorLib {

// EXR output is scene-linear in AP0, GMX3 or GMX4; any other colour encoding fails the frame.
class ExrMetadataConverter {
public:
    using Header = Imf::Header;

    // Static, then dynamic attributes, then time code, rate, screen window, line order, maker.
    static void fillExrHeader(Header& header, const StaticMetadata& metadata, const DynamicMetadata& frame,
                              std::uint64_t frameNumber);
    static void addStaticMetadata(Header& header, const StaticMetadata& metadata);
    static void addDynamicMetadata(Header& header, const DynamicMetadata& frame, std::uint64_t frameNumber);

    // The reverse direction: attributes the header holds replace the fields they were made from.
    static void extractFromExrHeader(const Header& header, StaticMetadata& metadata, DynamicMetadata& frame);
    static void readStaticMetadata(const Header& header, StaticMetadata& metadata);
    static void readDynamicMetadata(const Header& header, DynamicMetadata& frame);
};

} // namespace QorLib
