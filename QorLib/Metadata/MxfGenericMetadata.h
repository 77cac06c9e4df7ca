// The MXF file's own structural metadata, kept beside the camera sets so that a clip written
// again as MXF keeps its descriptors and identification sets.
#pragma once

#include "Metadata/OptionalJson.h"
#include "Metadata/ProcessingSets.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace QorLib::Mxf {

enum class CodingEquations : std::uint8_t {
    ItuRBt709 = 0,
    ItuRBt2020NonConstantLuminance = 1,
};

enum class PictureEssenceDescriptorType : std::uint8_t {
    Zorvraw = 0,
    Coded = 1,
    Zorvcore = 2,
};

struct GenericFileDescriptor {
    std::string descriptorUl;
    std::uint32_t linkedTrackId = 0;
    std::string essenceContainer;
    std::string sampleRate;
    bool operator==(const GenericFileDescriptor&) const = default;
};

struct PictureEssenceDescriptorMpeg {
    std::optional<std::uint8_t> activeFormatDescriptor;
    std::optional<std::uint8_t> imageAlignmentOffset;
    std::optional<std::uint8_t> fieldDominance;
    std::optional<std::uint8_t> colorSiting;
    std::optional<bool> reversedByteOrder;
    std::optional<std::uint16_t> paddingBits;
    std::optional<std::uint32_t> blackRefLevel;
    std::optional<std::uint32_t> whiteRefLevel;
    std::optional<std::uint32_t> colorRange;
    std::optional<bool> singleMpegSequenceFlag;
    std::optional<bool> constantBFrameFlag;
    std::optional<std::uint8_t> codedContentType;
    std::optional<bool> lowDelayFlag;
    std::optional<bool> closedGopFlag;
    std::optional<bool> identicalGopFlag;
    std::optional<std::uint16_t> maximumGop;
    std::optional<std::uint16_t> bPictureCount;
    std::optional<std::uint32_t> bitRate;
    std::optional<std::uint8_t> profileAndLevel;
    bool operator==(const PictureEssenceDescriptorMpeg&) const = default;
};

struct PictureEssenceDescriptorCoded {
    std::uint8_t signalStandard = 0;
    std::uint8_t horizontalSubsampling = 0;
    std::uint8_t verticalSubsampling = 0;
    std::optional<std::uint8_t> alphaSampleDepth;
    std::optional<CodingEquations> codingEquations;
    std::optional<PictureEssenceDescriptorMpeg> mpeg;
    bool operator==(const PictureEssenceDescriptorCoded&) const = default;
};

// Colour labels of a file's picture descriptor that the model's values do not write back: a label no table
// names, a named pair with no labels of the model's (Rec.709 primaries with a PQ curve), a label without
// its partner. A copy writes them as the file had them, so other readers see the same colour.
struct RawColorLabels {
    using Label = std::array<std::uint8_t, 16>;
    // The primaries and transfer characteristic are kept as a pair.
    std::optional<Label> colorPrimaries;
    std::optional<Label> transferCharacteristic;
    std::optional<Label> codingEquations;
    bool operator==(const RawColorLabels&) const = default;
};

struct NativePictureEssenceDescriptor {
    GenericFileDescriptor file;
    std::optional<std::int32_t> storedF2Offset;
    std::optional<std::int32_t> displayF2Offset;
    std::optional<std::uint32_t> imageStartOffset;
    std::optional<std::uint32_t> imageEndOffset;
    std::optional<PictureEssenceDescriptorCoded> coded;
    std::optional<Processing::ColorSpace> colorSpace;
    std::array<std::uint32_t, 2> videoLineMap{};
    std::uint32_t componentDepth = 0;
    // One of the texts of PictureEssenceDescriptorType ("zorvraw", "coded", "zorvcore").
    std::string type;
    // Copied with the record, never part of its JSON form (whose keys are fixed): the export and the
    // comparison of two clips see the colour as the model names it.
    RawColorLabels rawColorLabels;
    bool operator==(const NativePictureEssenceDescriptor&) const = default;
};

struct NativeLutThreeD {
    std::string lut3dDataLayout;
    std::string lutThreeDIdentifier;
    bool operator==(const NativeLutThreeD&) const = default;
};

struct NativePictureEssenceProcessingSubdescriptor {
    std::string subdescriptorUl;
    bool operator==(const NativePictureEssenceProcessingSubdescriptor&) const = default;
};

struct NativeIdentification {
    std::string thisGenerationUid;
    std::string companyName;
    std::string productName;
    std::optional<std::string> applicationVersion;
    std::string versionString;
    std::string productUid;
    std::string modificationDate;
    std::optional<std::string> toolkitVersion;
    bool operator==(const NativeIdentification&) const = default;
};

struct NativeSoundEssenceDescriptor {
    GenericFileDescriptor file;
    std::uint8_t lockedUnlocked = 0;
    std::int8_t audioRefLevel = 0;
    std::uint16_t blockAlign = 0;
    std::uint32_t averageBytesPerSecond = 0;
    std::uint8_t channelStatusMode = 0;
    std::string fixedChannelStatusData;
    bool operator==(const NativeSoundEssenceDescriptor&) const = default;
};

struct NativeTimecodeDescriptor {
    std::uint32_t roundedTimecodeBase = 0;
    bool operator==(const NativeTimecodeDescriptor&) const = default;
};

struct GenericMetadata {
    NativePictureEssenceDescriptor nativePictureEssenceDescriptor;
    std::vector<NativeLutThreeD> nativeLutThreeDList;
    std::optional<NativePictureEssenceProcessingSubdescriptor> nativePictureEssenceProcessingSubdescriptor;
    std::vector<NativeIdentification> nativeIdentificationList;
    std::vector<NativeSoundEssenceDescriptor> nativeSoundEssenceDescriptorList;
    NativeTimecodeDescriptor nativeTimecodeDescriptor;
    // The identification a writer of this clip names itself with; copied with the record, never
    // part of its JSON form.
    std::optional<NativeIdentification> writerIdentification;
    bool operator==(const GenericMetadata&) const = default;
};

// Writing another value: runtime_error "Invalid enum value for Mxf::CodingEquations: <n>";
// reading another value: runtime_error "Invalid string value for Mxf::CodingEquations: <json>".
void to_json(nlohmann::json& j, const CodingEquations& value);
void from_json(const nlohmann::json& j, CodingEquations& value);

void to_json(nlohmann::json& j, const GenericFileDescriptor& value);
void from_json(const nlohmann::json& j, GenericFileDescriptor& value);
void to_json(nlohmann::json& j, const PictureEssenceDescriptorMpeg& value);
void from_json(const nlohmann::json& j, PictureEssenceDescriptorMpeg& value);
void to_json(nlohmann::json& j, const PictureEssenceDescriptorCoded& value);
void from_json(const nlohmann::json& j, PictureEssenceDescriptorCoded& value);
void to_json(nlohmann::json& j, const NativePictureEssenceDescriptor& value);
void from_json(const nlohmann::json& j, NativePictureEssenceDescriptor& value);
void to_json(nlohmann::json& j, const NativeLutThreeD& value);
void from_json(const nlohmann::json& j, NativeLutThreeD& value);
void to_json(nlohmann::json& j, const NativePictureEssenceProcessingSubdescriptor& value);
void from_json(const nlohmann::json& j, NativePictureEssenceProcessingSubdescriptor& value);
void to_json(nlohmann::json& j, const NativeIdentification& value);
void from_json(const nlohmann::json& j, NativeIdentification& value);
void to_json(nlohmann::json& j, const NativeSoundEssenceDescriptor& value);
void from_json(const nlohmann::json& j, NativeSoundEssenceDescriptor& value);
void to_json(nlohmann::json& j, const NativeTimecodeDescriptor& value);
void from_json(const nlohmann::json& j, NativeTimecodeDescriptor& value);
void to_json(nlohmann::json& j, const GenericMetadata& value);
void from_json(const nlohmann::json& j, GenericMetadata& value);

} // namespace QorLib::Mxf
