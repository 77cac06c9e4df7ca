// Byte enumerations of the library's image SDK records (decoder settings and raw bit packing).
// Their texts are the SDK's (ToStringSdk.h); they have no JSON display names of their own.
#pragma once

#include "Metadata/ProcessingSets.h"

#include <cstdint>

namespace QorLib::Sdk {

// Note the order: DBQ5 software comes before hardware, DBQ7 hardware before software.
enum class DebayerMode : std::uint8_t {
    dbq5_sw = 0,
    dbq5_hw = 1,
    dbq7_hw = 2,
    dbq7_sw = 3,
    proxy4x4 = 4,
};

enum class InputBinning : std::uint8_t {
    off = 0,
    bin2x2 = 1,
    bin4x4 = 2,
};

enum class BitPackingType : std::uint8_t {
    packed = 0,
    unpacked_LSB_16bit = 1,
};

enum class FitAspectMode : std::uint8_t {
    none = 0,
    boxed = 1,
    cropped = 2,
};

enum class ZorvCoreProxyMode : std::uint8_t {
    none = 0,
    fullBase = 1,
    halfBase = 2,
    quarterBase = 3,
};

// The SDK knows a third noise reduction mode that the metadata model has no name for.
inline constexpr Processing::NoiseReductionMode noiseReductionModeDnz2 =
    static_cast<Processing::NoiseReductionMode>(2);

} // namespace QorLib::Sdk
