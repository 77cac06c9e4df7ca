// HDE test frames: raw pictures, their coded streams, HDE picture descriptions and host samples.
#pragma once

#include "HdeEncoder.h"
#include "SdkHostFakes.h"

#include <ZorvImageSdk/Device.h>
#include <ZorvImageSdk/Metadata/MetaElement.h>
#include <ZorvImageSdk/Metadata/PropertyCast.h>
#include <ZorvImageSdk/Metadata/Structural.h>
#include <ZorvImageSdk/Platform.h>
#include <ZorvImageSdk/Transform/AsyncSample.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace HdeFrames {

using namespace SdkHostFakes;

namespace Sdk = ZorvImageSdk;
namespace Properties = ZorvImageSdk::Metadata::Structural::Properties;

struct Coding {
    const char* text;        // the description's coding
    const char* decodedText; // what the decoded picture announces
    // Must agree with HdeDecoder::nativeImageIndex for the same text; it also selects the bit
    // depth in picture.
    std::uint32_t nativeType;
};

inline const Coding codings[] = {
    {"zorvraw_compressed_12bit_hde", "zorvraw_uncompressed_12bit", 0},
    {"zorvraw_compressed_12bit_reverse_hde", "zorvraw_uncompressed_12bit_reverse", 1},
    {"zorvraw_compressed_13bit_hde", "zorvraw_uncompressed_13bit", 2},
};

// A Bayer-like ramp with grain, within the coding's bit depth.
inline std::vector<std::uint16_t> picture(std::uint32_t width, std::uint32_t height, std::uint32_t nativeType,
                                          std::uint32_t seed = 1) {
    // Type 2 is the 13-bit coding, with a maximum of 2^13 - 1 = 8191; types 0 and 1 are both
    // 12-bit, with a maximum of 4095.
    const std::uint32_t maxValue = nativeType == 2 ? 8191 : 4095;
    // Widening before the multiplication keeps the sample count from wrapping at 32 bits.
    std::vector<std::uint16_t> samples(std::size_t(width) * height);
    std::uint32_t noise = seed;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps by definition, so a given seed yields the same grain on
            // every run.
            noise = noise * 1103515245u + 12345u;
            // Odd columns are raised by 300 and the grain adds 0 to 63. With seed 1 the first
            // sample is 6. The remainder keeps large sums in range: at x = 600, y = 0 and no
            // grain, 4200 becomes 104 in 12 bits but stays 4200 in 13 bits.
            samples[std::size_t(y) * width + x] = static_cast<std::uint16_t>(
                (x * 7 + y * 3 + (x % 2) * 300 + ((noise >> 16) & 63)) % (maxValue + 1));
        }
    return samples;
}

inline std::vector<unsigned char> encode(const std::vector<std::uint16_t>& samples, std::uint32_t width,
                                         std::uint32_t height, std::uint32_t nativeType,
                                         std::uint32_t rowsPerBand = 16) {
    return CodexHde::Testing::encodeHde(samples, width, height, nativeType, rowsPerBand);
}

// A raw picture description as the chain hands it to the HDE factory, with one unrelated property
// to show what passes through.
inline Sdk::SharedPtr<Sdk::Metadata::IMetaElement> description(const std::string& coding, std::uint32_t width,
                                                               std::uint32_t height) {
    auto element =
        Sdk::Metadata::makeMetaElement(Sdk::Metadata::Structural::Elements::zorvRawPictureTrackDescriptor());
    // Bit packing is deliberately absent from the properties set here, because the transform test
    // checks that the input still lacks it after the output is derived.
    Sdk::Metadata::property_set(*element, Properties::pictureEssenceCoding(), coding);
    Sdk::Metadata::property_set(*element, Properties::storedWidth(), width);
    Sdk::Metadata::property_set(*element, Properties::storedHeight(), height);
    Sdk::Metadata::property_set(*element, Properties::sensorName(), std::string("S35 test sensor"));
    return element;
}

inline std::vector<std::uint16_t> samplesOf(const Sdk::Platform::IMemoryBlock& block) {
    // The block size is in bytes and each sample takes two, so an odd last byte would be dropped.
    std::vector<std::uint16_t> samples(block.size() / 2);
    // Copying avoids reading the block through a differently typed pointer, which could break
    // alignment or aliasing rules. The block's data must be readable by the host.
    std::memcpy(samples.data(), block.data(), samples.size() * 2);
    return samples;
}

} // namespace HdeFrames
