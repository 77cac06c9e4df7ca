// Header helper for the raw decoder's user pixel mask element.
#pragma once

#include <cstdint>

#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Metadata/PropertyCast.h"
#include "ZorvImageSdk/Transform/Names.h"

namespace ZorvImageSdk::Transform::ZorvRawDecoder {

struct UserPixelMask {
    // Appends one masked pixel (a pixelCoordinate element with xPos and yPos) to a userPixelMask element.
    static void append(Metadata::IMetaElement& mask, uint32_t xPos, uint32_t yPos) {
        SharedPtr<Metadata::IMetaElement> pixel = Metadata::makeMetaElement(Elements::pixelCoordinate());
        Metadata::property_set(*pixel, Properties::xPos(), xPos);
        Metadata::property_set(*pixel, Properties::yPos(), yPos);
        mask.append(pixel);
    }
};

} // namespace ZorvImageSdk::Transform::ZorvRawDecoder
