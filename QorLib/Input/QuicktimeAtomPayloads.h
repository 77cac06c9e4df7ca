// Decoders for the content of the QuickTime atoms the clip reader needs, and the small
// conversions (time stamps, colour spaces, compressor names) the metadata converters share.
#pragma once

#include "Metadata/ClipSets.h"
#include "Metadata/ProcessingSets.h"
#include "Metadata/RecordingSets.h"
#include "Result.h"
#include "Span.h"
#include "Utils/Rational.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QorLib::Input {

// Every decoder takes an atom's content (after its 8-byte header) and throws QUICKTIME_ERROR when
// the content is shorter than its layout or than the entries its count announces.

enum class QtDataType : std::uint8_t {
    Unknown = 0,
    Reserved = 1,
    Utf8 = 2,
    Utf16 = 3,
    SignedIntBE = 4,
    UnsignedIntBE = 5,
    Float32BE = 6,
};

// The value of one metadata item ('data' atom).
struct QtDataAtomPayload {
    QtDataType type = QtDataType::Unknown;
    std::uint32_t locale = 0;
    std::vector<std::uint8_t> data;

    // Text up to the first NUL; type Utf8 required.
    std::string asUtf8() const;
    // Exactly 4 bytes of type SignedIntBE / UnsignedIntBE.
    std::int32_t asInt32() const;
    std::uint32_t asUint32() const;
};

enum class QtHdlrSubtype : std::uint8_t {
    Unknown = 0,
    Video = 1,
    Sound = 2,
    Timecode = 3,
    Subtitle = 4,
    Alias = 5,
};

struct QtHdlrAtomPayload {
    std::string componentType;
    std::string componentManufacturer;
    std::string componentName;
    QtHdlrSubtype subtype = QtHdlrSubtype::Unknown;
};

struct QtTkhdAtomPayload {
    std::vector<float> matrix;
    float volume = 0;
    float trackWidth = 0;
    float trackHeight = 0;
    std::uint32_t creationTime = 0;
    std::uint32_t modificationTime = 0;
    std::uint32_t trackId = 0;
    std::uint32_t duration = 0;
    std::uint16_t layer = 0;
    std::uint16_t alternateGroup = 0;
};

struct QtMdhdAtomPayload {
    std::uint32_t creationTime = 0;
    std::uint32_t modificationTime = 0;
    std::uint32_t timeScale = 0;
    std::uint32_t duration = 0;
};

struct QtMvhdVideoAtomPayload {
    std::uint32_t creationTime = 0;
    std::uint32_t modificationTime = 0;
    std::uint32_t timeScale = 0;
    std::uint32_t duration = 0;
    float preferredRate = 0;
    float preferredVolume = 0;
};

struct QtStsdVideoAtomPayload {
    std::string codec;
    std::string vendor;
    std::string compressorName;
    float horizontalResolution = 0;
    float verticalResolution = 0;
    std::uint32_t temporalQuality = 0;
    std::uint32_t spatialQuality = 0;
    std::uint32_t dataSize = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t frameCount = 0;
    std::uint16_t depth = 0;
    std::uint16_t colorTableId = 0;
    bool progressive = true;
    Rational pixelAspectRatio{1, 1};
};

struct QtStsdTimecodeAtomPayload {
    std::uint32_t timeScale = 0;
    std::uint32_t frameDuration = 0;
    bool dropFrame = false;
    bool max24Hour = false;
    bool negativeTimesOk = false;
    bool counter = false;
};

// The first 16 bytes of a ProRes frame.
struct QtIcpfAtomPayload {
    std::uint32_t frameSize = 0;
    std::string frameType;
    std::uint32_t headerWord1 = 0;
    std::uint32_t headerWord2 = 0;
};

// Returns the byte after the content, where the next item of an 'ilst' begins.
const std::uint8_t* parseDataAtom(const std::uint8_t* content, std::size_t length, QtDataAtomPayload& out);
QtDataType toQtDataType(std::uint32_t typeIndicator);

QtHdlrAtomPayload parseHdlrAtom(ByteSpan content);
QtTkhdAtomPayload parseTkhdAtom(ByteSpan content);
QtMdhdAtomPayload parseMdhdAtom(ByteSpan content);
QtMvhdVideoAtomPayload parseMvhdAtom(ByteSpan content);
// 'stco' when is32Bit, else 'co64'.
std::vector<std::int64_t> parseStcoAtom(ByteSpan content, bool is32Bit);
// One element when every sample has the same size.
std::vector<std::uint32_t> parseStszAtom(ByteSpan content);
// (first chunk counted from 0, samples per chunk).
std::vector<std::pair<std::uint32_t, std::uint32_t>> parseStscAtom(ByteSpan content);
// (sample count, sample duration).
std::vector<std::pair<std::uint32_t, std::uint32_t>> parseSttsAtom(ByteSpan content);
QtStsdVideoAtomPayload parseVideoStsdAtom(ByteSpan content);
QtStsdTimecodeAtomPayload parseTimecodeStsdAtom(ByteSpan content);
Recording::Audio parseAudioStsdAtom(ByteSpan content);
QtIcpfAtomPayload parseIcpfAtom(ByteSpan content);

// Seconds since 1904-01-01 UTC as "YYYY-MM-DDThh:mm:ss.000Z".
std::string timeToString(std::uint32_t seconds);
Processing::ColorSpace toColorSpace(std::string_view identifier);
const std::vector<std::pair<std::string, Clip::VideoCodec>>& videoCodecMap();
Clip::VideoCodec toVideoCodecEnum(std::string_view compressorName);

template <typename T>
T ulToMetadataEnum(const std::vector<std::pair<std::string, T>>& table, std::string_view text,
                   std::string_view typeName) {
    for (const auto& [key, value] : table)
        if (key == text)
            return value;
    QORLIB_THROW(ErrorCode::INVALID_VALUE,
                 "Error converting a universal label: invalid value " << text << " for " << typeName);
}

} // namespace QorLib::Input
