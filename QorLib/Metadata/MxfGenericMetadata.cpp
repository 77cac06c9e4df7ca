// JSON form of the MXF structural metadata record.
#include "Metadata/MxfGenericMetadata.h"

#include "Json/JsonFieldIo.h"

namespace QorLib::Mxf {

using namespace JsonFieldIo;

void to_json(json& j, const GenericFileDescriptor& value) {
    j = json::object();
    j["descriptorUl"] = value.descriptorUl;
    j["linkedTrackId"] = value.linkedTrackId;
    j["essenceContainer"] = value.essenceContainer;
    j["sampleRate"] = value.sampleRate;
}

void from_json(const json& j, GenericFileDescriptor& value) {
    readRequired(j, "descriptorUl", value.descriptorUl);
    readRequired(j, "linkedTrackId", value.linkedTrackId);
    readRequired(j, "essenceContainer", value.essenceContainer);
    readRequired(j, "sampleRate", value.sampleRate);
}

#define QORLIB_MPEG_MEMBERS(X)                                                                               \
    X(activeFormatDescriptor)                                                                                \
    X(imageAlignmentOffset)                                                                                  \
    X(fieldDominance)                                                                                        \
    X(colorSiting)                                                                                           \
    X(reversedByteOrder)                                                                                     \
    X(paddingBits)                                                                                           \
    X(blackRefLevel)                                                                                         \
    X(whiteRefLevel)                                                                                         \
    X(colorRange)                                                                                            \
    X(singleMpegSequenceFlag)                                                                                \
    X(constantBFrameFlag)                                                                                    \
    X(codedContentType)                                                                                      \
    X(lowDelayFlag)                                                                                          \
    X(closedGopFlag)                                                                                         \
    X(identicalGopFlag)                                                                                      \
    X(maximumGop)                                                                                            \
    X(bPictureCount)                                                                                         \
    X(bitRate)                                                                                               \
    X(profileAndLevel)

void to_json(json& j, const PictureEssenceDescriptorMpeg& value) {
    j = json::object();
#define QORLIB_WRITE(member) writeOptional(j, #member, value.member);
    QORLIB_MPEG_MEMBERS(QORLIB_WRITE)
#undef QORLIB_WRITE
}

void from_json(const json& j, PictureEssenceDescriptorMpeg& value) {
#define QORLIB_READ(member) readOptional(j, #member, value.member);
    QORLIB_MPEG_MEMBERS(QORLIB_READ)
#undef QORLIB_READ
}

#undef QORLIB_MPEG_MEMBERS

void to_json(json& j, const PictureEssenceDescriptorCoded& value) {
    j = json::object();
    j["signalStandard"] = value.signalStandard;
    j["horizontalSubsampling"] = value.horizontalSubsampling;
    j["verticalSubsampling"] = value.verticalSubsampling;
    writeOptional(j, "alphaSampleDepth", value.alphaSampleDepth);
    writeOptional(j, "codingEquations", value.codingEquations);
    writeOptional(j, "mpeg", value.mpeg);
}

void from_json(const json& j, PictureEssenceDescriptorCoded& value) {
    readRequired(j, "signalStandard", value.signalStandard);
    readRequired(j, "horizontalSubsampling", value.horizontalSubsampling);
    readRequired(j, "verticalSubsampling", value.verticalSubsampling);
    readOptional(j, "alphaSampleDepth", value.alphaSampleDepth);
    readOptional(j, "codingEquations", value.codingEquations);
    readOptional(j, "mpeg", value.mpeg);
}

void to_json(json& j, const NativePictureEssenceDescriptor& value) {
    j = json::object();
    j["file"] = value.file;
    writeOptional(j, "storedF2Offset", value.storedF2Offset);
    writeOptional(j, "displayF2Offset", value.displayF2Offset);
    writeOptional(j, "imageStartOffset", value.imageStartOffset);
    writeOptional(j, "imageEndOffset", value.imageEndOffset);
    writeOptional(j, "coded", value.coded);
    writeOptional(j, "colorSpace", value.colorSpace);
    j["videoLineMap"] = json::array({value.videoLineMap[0], value.videoLineMap[1]});
    j["componentDepth"] = value.componentDepth;
    j["type"] = value.type;
}

void from_json(const json& j, NativePictureEssenceDescriptor& value) {
    readRequired(j, "file", value.file);
    readOptional(j, "storedF2Offset", value.storedF2Offset);
    readOptional(j, "displayF2Offset", value.displayF2Offset);
    // The start and end offsets are read as signed 32-bit values; the low 32 bits are kept.
    const auto start = get_stack_optional<std::int32_t>(j, "imageStartOffset");
    value.imageStartOffset =
        start ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*start)) : std::nullopt;
    const auto end = get_stack_optional<std::int32_t>(j, "imageEndOffset");
    value.imageEndOffset =
        end ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*end)) : std::nullopt;
    readOptional(j, "coded", value.coded);
    readOptional(j, "colorSpace", value.colorSpace);
    const json& lineMap = j.at("videoLineMap");
    if (!lineMap.is_array())
        (void)lineMap.get<json::array_t>(); // raises the library's type error
    value.videoLineMap[0] = readValue<std::uint32_t>(lineMap.at(0), "videoLineMap");
    value.videoLineMap[1] = readValue<std::uint32_t>(lineMap.at(1), "videoLineMap");
    readRequired(j, "componentDepth", value.componentDepth);
    readRequired(j, "type", value.type);
}

void to_json(json& j, const NativeLutThreeD& value) {
    j = json::object();
    j["lut3dDataLayout"] = value.lut3dDataLayout;
    j["lutThreeDIdentifier"] = value.lutThreeDIdentifier;
}

void from_json(const json& j, NativeLutThreeD& value) {
    readRequired(j, "lut3dDataLayout", value.lut3dDataLayout);
    readRequired(j, "lutThreeDIdentifier", value.lutThreeDIdentifier);
}

void to_json(json& j, const NativePictureEssenceProcessingSubdescriptor& value) {
    j = json::object();
    j["subdescriptorUl"] = value.subdescriptorUl;
}

void from_json(const json& j, NativePictureEssenceProcessingSubdescriptor& value) {
    readRequired(j, "subdescriptorUl", value.subdescriptorUl);
}

void to_json(json& j, const NativeIdentification& value) {
    j = json::object();
    j["thisGenerationUid"] = value.thisGenerationUid;
    j["companyName"] = value.companyName;
    j["productName"] = value.productName;
    writeOptional(j, "applicationVersion", value.applicationVersion);
    j["versionString"] = value.versionString;
    j["productUid"] = value.productUid;
    j["modificationDate"] = value.modificationDate;
    writeOptional(j, "toolkitVersion", value.toolkitVersion);
}

void from_json(const json& j, NativeIdentification& value) {
    readRequired(j, "thisGenerationUid", value.thisGenerationUid);
    readRequired(j, "companyName", value.companyName);
    readRequired(j, "productName", value.productName);
    readOptional(j, "applicationVersion", value.applicationVersion);
    readRequired(j, "versionString", value.versionString);
    readRequired(j, "productUid", value.productUid);
    readRequired(j, "modificationDate", value.modificationDate);
    readOptional(j, "toolkitVersion", value.toolkitVersion);
}

void to_json(json& j, const NativeSoundEssenceDescriptor& value) {
    j = json::object();
    j["file"] = value.file;
    j["lockedUnlocked"] = value.lockedUnlocked;
    j["audioRefLevel"] = value.audioRefLevel;
    j["blockAlign"] = value.blockAlign;
    j["averageBytesPerSecond"] = value.averageBytesPerSecond;
    j["channelStatusMode"] = value.channelStatusMode;
    j["fixedChannelStatusData"] = value.fixedChannelStatusData;
}

void from_json(const json& j, NativeSoundEssenceDescriptor& value) {
    readRequired(j, "file", value.file);
    readRequired(j, "lockedUnlocked", value.lockedUnlocked);
    readRequired(j, "audioRefLevel", value.audioRefLevel);
    readRequired(j, "blockAlign", value.blockAlign);
    readRequired(j, "averageBytesPerSecond", value.averageBytesPerSecond);
    readRequired(j, "channelStatusMode", value.channelStatusMode);
    readRequired(j, "fixedChannelStatusData", value.fixedChannelStatusData);
}

void to_json(json& j, const NativeTimecodeDescriptor& value) {
    j = json::object();
    j["roundedTimecodeBase"] = value.roundedTimecodeBase;
}

void from_json(const json& j, NativeTimecodeDescriptor& value) {
    readRequired(j, "roundedTimecodeBase", value.roundedTimecodeBase);
}

void to_json(json& j, const GenericMetadata& value) {
    j = json::object();
    j["nativePictureEssenceDescriptor"] = value.nativePictureEssenceDescriptor;
    j["nativeLutThreeDList"] = json(value.nativeLutThreeDList);
    writeOptional(j, "nativePictureEssenceProcessingSubdescriptor",
                  value.nativePictureEssenceProcessingSubdescriptor);
    j["nativeIdentificationList"] = json(value.nativeIdentificationList);
    j["nativeSoundEssenceDescriptorList"] = json(value.nativeSoundEssenceDescriptorList);
    j["nativeTimecodeDescriptor"] = value.nativeTimecodeDescriptor;
}

void from_json(const json& j, GenericMetadata& value) {
    readRequired(j, "nativePictureEssenceDescriptor", value.nativePictureEssenceDescriptor);
    readRequired(j, "nativeLutThreeDList", value.nativeLutThreeDList);
    readOptional(j, "nativePictureEssenceProcessingSubdescriptor",
                 value.nativePictureEssenceProcessingSubdescriptor);
    readRequired(j, "nativeIdentificationList", value.nativeIdentificationList);
    readRequired(j, "nativeSoundEssenceDescriptorList", value.nativeSoundEssenceDescriptorList);
    readRequired(j, "nativeTimecodeDescriptor", value.nativeTimecodeDescriptor);
}

} // namespace QorLib::Mxf
