// Static metadata to picture-track descriptors and back.
#include "Metadata/Sdk/StaticSdkConverter.h"

#include "Metadata/EnumText.h"
#include "Metadata/MetadataUtils.h"
#include "Metadata/Sdk/PictureTrackModel.h"
#include "Metadata/Sdk/ToStringSdk.h"
#include "Utils/Rational.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QorLib::Sdk::StaticSdkConverter {

namespace {

constexpr const char* kCoreError = "Error converting static metadata to ZorvCorePictureTrackDescriptor: ";
constexpr const char* kDefaultMinimumVersion = "2.10.0";

[[noreturn]] void missingForCore(const char* item) {
    QORLIB_THROW(ErrorCode::INVALID_VALUE, kCoreError << item << " is mandatory");
}

void applyPixelAspectRatio(const StaticMetadata& m, GenericPictureTrackDescriptor& d) {
    const auto& lens = m.descriptiveMetadataSets.lensDevice;
    if (!lens || !lens->lensSqueezeFactor)
        return;
    const Rational ratio = stringToRational(*lens->lensSqueezeFactor);
    d.pixelAspectRatio = {ratio.numerator(), static_cast<std::int64_t>(ratio.denominator())};
}

// The lens squeeze factor is where the model keeps the pixel aspect ratio; the lens device is made
// when the model had none.
void storePixelAspectRatio(const GenericPictureTrackDescriptor& d, StaticMetadata& m) {
    const Rational ratio(static_cast<std::int32_t>(d.pixelAspectRatio.numerator),
                         static_cast<std::uint32_t>(d.pixelAspectRatio.denominator));
    auto& lens = m.descriptiveMetadataSets.lensDevice;
    if (!lens)
        lens.emplace();
    lens->lensSqueezeFactor = ratio.asString();
}

// Forward data sets as they are; the filter map's bytes widened to u16.
template <class Descriptor> void applyTbcc(const StaticMetadata& m, Descriptor& d) {
    const auto& tbcc = orEmpty(m.color).tbcc;
    if (!tbcc)
        return;
    d.tbccForwardDataSets = tbcc->tbccForwardDataSets;
    const auto& map = tbcc->tbccForwardFilterMap;
    d.tbccForwardFilterMap = std::vector<std::uint16_t>(map.begin(), map.end());
}

void storeTbcc(const std::optional<std::vector<Bytes>>& dataSets,
               const std::optional<std::vector<std::uint16_t>>& map, StaticMetadata& m) {
    if (!dataSets || !map || m.color->tbcc)
        return;
    Processing::Tbcc tbcc;
    tbcc.tbccForwardDataSets = *dataSets;
    tbcc.tbccForwardFilterMap.reserve(map->size());
    for (const std::uint16_t entry : *map)
        tbcc.tbccForwardFilterMap.push_back(static_cast<std::uint8_t>(entry));
    m.color->tbcc = std::move(tbcc);
}

std::vector<Bytes>
parameterBlocks(const std::vector<Processing::ImageProcessingModelParametersTable>& tables) {
    std::vector<Bytes> blocks;
    blocks.reserve(tables.size());
    for (const auto& table : tables)
        blocks.push_back(table.imageProcessingModelParametersData);
    return blocks;
}

// Names and versions are not carried by descriptors; existing tables stay as they are.
void storeParameterTables(const std::vector<Bytes>& blocks, StaticMetadata& m) {
    auto& tables = m.processing->imageProcessingModelParameterTables;
    if (tables)
        return;
    tables.emplace();
    for (const auto& block : blocks)
        tables->push_back({block, {}, {}});
}

template <class Descriptor> void storeMaxSampleValue(const Descriptor& d, StaticMetadata& m) {
    if (d.maxSampleValue)
        m.processing->maxSampleValue = *d.maxSampleValue;
}

Processing::SceneColorEncoding toScene(const Processing::ColorSpace& cs) {
    return {cs.primaries, cs.whitePoint, cs.transferCurve};
}

} // namespace

// The SDK takes every value: a camera set the clip lacks gives its empty record's.
void toZorvRawPictureTrackDescriptor(const StaticMetadata& m, ZorvRawPictureTrackDescriptor& d) {
    const auto& processing = orEmpty(m.processing);
    toGeneric(m, d);
    if (auto model = toProcessingModel(m))
        d.imageProcessingModel = std::move(*model);
    if (auto texture = toTextureGen(m))
        d.texture = std::move(*texture);
    d.colorFilterArrayLayout = toString(orEmpty(m.sensorDevice).colorFilterArrayLayout);
    d.colorimetricDataSet = toString(orEmpty(m.whiteBalance).colorimetricDataSetIdentifier);
    d.pictureEssenceCoding = toString(
        m.clipInfo.zorvRawPictureEssenceCoding.value_or(Clip::ZorvrawPictureEssenceCoding::Coding12bit));
    d.bitPackingType = toString(BitPackingType::packed);
    applyPixelAspectRatio(m, d);
    d.minimumRequiredImageProcessingVersion =
        processing.minimumRequiredImageProcessingVersion.value_or(kDefaultMinimumVersion);
    if (processing.maxSampleValue)
        d.maxSampleValue = static_cast<std::uint32_t>(*processing.maxSampleValue);
    applyTbcc(m, d);
    if (const auto& tables = processing.imageProcessingModelParameterTables)
        d.imageProcessingModelParametersDataArray = parameterBlocks(*tables);
}

void toZorvCorePictureTrackDescriptor(const StaticMetadata& m, ZorvCorePictureTrackDescriptor& d) {
    const auto& processing = orEmpty(m.processing);
    toGeneric(m, d);
    auto model = toProcessingModel(m);
    if (!model)
        missingForCore("Image Processing Model");
    d.imageProcessingModel = std::move(*model);
    if (auto gen2 = toTextureGen2(m))
        d.textureGen2 = std::move(*gen2);
    d.colorimetricDataSet = toString(orEmpty(m.whiteBalance).colorimetricDataSetIdentifier);
    applyPixelAspectRatio(m, d);
    if (!processing.minimumRequiredImageProcessingVersion)
        missingForCore("Minimum Required Image Processing Version");
    d.minimumRequiredImageProcessingVersion = *processing.minimumRequiredImageProcessingVersion;
    if (!processing.maxSampleValue)
        missingForCore("Max Sample Value");
    d.maxSampleValue = static_cast<std::uint32_t>(*processing.maxSampleValue);
    applyTbcc(m, d);
    if (!processing.imageProcessingModelParameterTables)
        missingForCore("Image Processing Model Parameter Tables");
    for (const auto& table : *processing.imageProcessingModelParameterTables)
        d.imageProcessingModelParametersDataArray.push_back(table.imageProcessingModelParametersData);
    const auto& sampled = m.imageSize.baseImageSampledSize;
    if (!sampled)
        missingForCore("Base Image Sampled Size");
    d.baseImageSampledXOffset = static_cast<std::uint32_t>(sampled->left);
    d.baseImageSampledYOffset = static_cast<std::uint32_t>(sampled->top);
    d.baseImageSampledWidth = static_cast<std::uint32_t>(sampled->width);
    d.baseImageSampledHeight = static_cast<std::uint32_t>(sampled->height);
    const auto& stored = m.imageSize.baseImageStoredSize;
    if (!stored)
        missingForCore("Base Image Stored Size");
    d.baseImageStoredWidth = static_cast<std::uint32_t>(stored->width);
    d.baseImageStoredHeight = static_cast<std::uint32_t>(stored->height);
}

void toUncompressedPictureTrackDescriptor(const StaticMetadata& m, UncompressedPictureTrackDescriptor& d) {
    const auto& processing = orEmpty(m.processing);
    toGeneric(m, d);
    d.imageProcessingModel = toProcessingModel(m);
    d.texture = toTextureGen(m);
    d.colorimetricDataSet = toString(orEmpty(m.whiteBalance).colorimetricDataSetIdentifier);
    d.pixelFormat = m.application.pixelFormat.value_or(PixelFormat::AycbcrUShortInterleaved);
    d.videoRenderingVersion = orEmpty(m.color).videoRenderingVersion;
    if (processing.maxSampleValue)
        d.maxSampleValue = static_cast<std::uint32_t>(*processing.maxSampleValue);
}

void toVideoPictureTrackDescriptor(const StaticMetadata& m, VideoPictureTrackDescriptor& d) {
    toGeneric(m, d);
    d.videoCodec = m.clipInfo.videoCodec;
}

void toStaticMetadata(const ZorvRawPictureTrackDescriptor& d, StaticMetadata& m) {
    genericToStatic(d, m);
    std::visit([&](const auto& texture) { textureGenToStatic(texture, false, m); }, d.texture);
    m.sensorDevice->colorFilterArrayLayout =
        fromString<Sensor::ColorFilterArrayLayout>(d.colorFilterArrayLayout);
    m.whiteBalance->colorimetricDataSetIdentifier =
        fromString<Processing::ColorimetricDataSetIdentifier>(d.colorimetricDataSet);
    m.clipInfo.zorvRawPictureEssenceCoding =
        fromString<Clip::ZorvrawPictureEssenceCoding>(d.pictureEssenceCoding);
    storePixelAspectRatio(d, m);
    m.processing->minimumRequiredImageProcessingVersion = d.minimumRequiredImageProcessingVersion;
    storeMaxSampleValue(d, m);
    storeTbcc(d.tbccForwardDataSets, d.tbccForwardFilterMap, m);
    if (d.imageProcessingModelParametersDataArray)
        storeParameterTables(*d.imageProcessingModelParametersDataArray, m);
    m.color->sceneColorEncoding = toScene(d.colorSpace);
}

void toStaticMetadata(const ZorvCorePictureTrackDescriptor& d, StaticMetadata& m) {
    genericToStatic(d, m);
    m.whiteBalance->colorimetricDataSetIdentifier =
        fromString<Processing::ColorimetricDataSetIdentifier>(d.colorimetricDataSet);
    storePixelAspectRatio(d, m);
    m.processing->minimumRequiredImageProcessingVersion = d.minimumRequiredImageProcessingVersion;
    storeMaxSampleValue(d, m);
    storeTbcc(d.tbccForwardDataSets, d.tbccForwardFilterMap, m);
    storeParameterTables(d.imageProcessingModelParametersDataArray, m);
    m.color->sceneColorEncoding = toScene(d.colorSpace);
    m.imageSize.baseImageSampledSize =
        Recording::SampledImageRectangle{d.baseImageSampledHeight, d.baseImageSampledXOffset,
                                         d.baseImageSampledYOffset, d.baseImageSampledWidth};
    m.imageSize.baseImageStoredSize =
        Recording::ImageSizeRectangle{d.baseImageStoredHeight, d.baseImageStoredWidth};
}

void toStaticMetadata(const UncompressedPictureTrackDescriptor& d, StaticMetadata& m) {
    genericToStatic(d, m);
    auto& mxf = m.mxfMetadata ? *m.mxfMetadata : m.mxfMetadata.emplace();
    mxf.nativePictureEssenceDescriptor.colorSpace = d.colorSpace;
    if (d.texture)
        std::visit([&](const auto& texture) { textureGenToStatic(texture, true, m); }, *d.texture);
    // Empty, like the common part's text, for a picture without texture: the model keeps its generation.
    if (d.imageProcessingModel && !d.imageProcessingModel->empty())
        m.processing->imageProcessingModel =
            fromString<Processing::ImageProcessingModel>(*d.imageProcessingModel);
    if (d.colorimetricDataSet)
        m.whiteBalance->colorimetricDataSetIdentifier =
            fromString<Processing::ColorimetricDataSetIdentifier>(*d.colorimetricDataSet);
    m.application.pixelFormat = d.pixelFormat;
    if (d.pixelFormat == PixelFormat::AycbcrUShortInterleaved)
        mxf.nativePictureEssenceDescriptor.componentDepth = 12;
    m.color->videoRenderingVersion = d.videoRenderingVersion;
    m.clipInfo.zorvRawPictureEssenceCoding.reset();
    storeMaxSampleValue(d, m);
    if (d.sourceColorSpace)
        m.color->sceneColorEncoding = toScene(*d.sourceColorSpace);
}

} // namespace QorLib::Sdk::StaticSdkConverter
