// A colour space named by its three value texts, as the look functions take it.
#pragma once

namespace ZorvImageSdk::Metadata::Structural {

// The texts are the values of the colorPrimaries, whitePoint and transferCurve properties (for
// example "Rec.709", "D65", "BT.1886"). They are borrowed: the caller keeps them alive for the call.
struct ColorSpaceRef {
    const char* colorPrimaries = nullptr;
    const char* whitePoint = nullptr;
    const char* transferCurve = nullptr;
};

} // namespace ZorvImageSdk::Metadata::Structural
