// The common descriptor part, texture records and generation text between the model and descriptors.
#include "Metadata/Sdk/PictureTrackModel.h"

#include "Metadata/EnumText.h"

#include <cstdint>

namespace QorLib::Sdk {

namespace {

Processing::ColorSpace toColorSpace(const Processing::SceneColorEncoding& scene) {
    return {scene.sceneColorEncodingPrimaries, scene.sceneColorEncodingWhitePoint,
            scene.sceneColorEncodingTransferCurve};
}

template <class T, class S> std::optional<T> narrowed(const std::optional<S>& value) {
    if (!value)
        return std::nullopt;
    return static_cast<T>(*value);
}

} // namespace

void toGeneric(const StaticMetadata& m, GenericPictureTrackDescriptor& d) {
    const auto& size = m.imageSize;
    d.storedWidth = static_cast<std::uint32_t>(size.storedSize.width);
    d.storedHeight = static_cast<std::uint32_t>(size.storedSize.height);
    d.sampledXOffset = static_cast<std::uint32_t>(size.sampledRect.left);
    d.sampledYOffset = static_cast<std::uint32_t>(size.sampledRect.top);
    d.sampledWidth = static_cast<std::uint32_t>(size.sampledRect.width);
    d.sampledHeight = static_cast<std::uint32_t>(size.sampledRect.height);
    d.displayXOffset = static_cast<std::uint32_t>(size.displayRect.left);
    d.displayYOffset = static_cast<std::uint32_t>(size.displayRect.top);
    d.displayWidth = static_cast<std::uint32_t>(size.displayRect.width);
    d.displayHeight = static_cast<std::uint32_t>(size.displayRect.height);
    d.clipStartFrameNumber = static_cast<std::uint32_t>(m.clipInfo.clipStartFrameNumber);
    if (m.mxfMetadata && m.mxfMetadata->nativePictureEssenceDescriptor.colorSpace)
        d.colorSpace = *m.mxfMetadata->nativePictureEssenceDescriptor.colorSpace;
    else
        d.colorSpace = toColorSpace(orEmpty(m.color).sceneColorEncoding);
    d.exposureIndex = narrowed<std::uint32_t>(orEmpty(m.sensorState).exposureIndex);
    d.flip = narrowed<std::uint8_t>(orEmpty(m.sensorState).imageReversal.vertical);
    d.flop = narrowed<std::uint8_t>(orEmpty(m.sensorState).imageReversal.horizontal);
    d.unitCalibrationData = orEmpty(m.whiteBalance).unitCalibrationData;
    d.sensorName = orEmpty(m.sensorDevice).sensorName;
    if (auto model = toProcessingModel(m))
        d.imageProcessingModel = std::move(*model);
}

// The descriptor describes every camera set.
void genericToStatic(const GenericPictureTrackDescriptor& d, StaticMetadata& m) {
    addEmptyCameraSets(m);
    auto& size = m.imageSize;
    size.storedSize.width = d.storedWidth;
    size.storedSize.height = d.storedHeight;
    size.sampledRect.left = d.sampledXOffset;
    size.sampledRect.top = d.sampledYOffset;
    size.sampledRect.width = d.sampledWidth;
    size.sampledRect.height = d.sampledHeight;
    size.displayRect.left = d.displayXOffset;
    size.displayRect.top = d.displayYOffset;
    size.displayRect.width = d.displayWidth;
    size.displayRect.height = d.displayHeight;
    m.clipInfo.clipStartFrameNumber = d.clipStartFrameNumber;
    m.sensorState->imageReversal.vertical = narrowed<std::int64_t>(d.flip);
    m.sensorState->imageReversal.horizontal = narrowed<std::int64_t>(d.flop);
    m.sensorState->exposureIndex = narrowed<std::int64_t>(d.exposureIndex);
    m.whiteBalance->unitCalibrationData = d.unitCalibrationData;
    m.sensorDevice->sensorName = d.sensorName;
    // toGeneric leaves the text empty for a clip without texture (every other writer's clip): the model
    // keeps its generation then, instead of failing the whole render on a text nobody set.
    if (!d.imageProcessingModel.empty())
        m.processing->imageProcessingModel =
            fromString<Processing::ImageProcessingModel>(d.imageProcessingModel);
    const auto curve = d.colorSpace.transferCurve;
    if (curve == Processing::TransferCurve::Kurv3 || curve == Processing::TransferCurve::Kurv4)
        m.color->sceneColorEncoding = {d.colorSpace.primaries, d.colorSpace.whitePoint, curve};
}

void textureGenToStatic(const TextureGen1& t, bool textureApplied, StaticMetadata& m) {
    auto& texture = m.texture ? *m.texture : m.texture.emplace();
    texture.temporalProcessingApplied = t.temporalProcessingApplied;
    texture.textureApplied = textureApplied;
    auto& gen1 = texture.textureGen1 ? *texture.textureGen1 : texture.textureGen1.emplace();
    gen1.textureGen1NoiseReduction.noiseReductionMode = t.noiseReductionMode;
    gen1.textureGen1NoiseReduction.noiseReductionStrength = narrowed<double>(t.noiseReductionStrength);
    gen1.textureGen1Sharpening.textureGen1Detail = t.imageDetail;
    gen1.textureGen1Sharpening.textureGen1Sharpness = t.imageSharpness;
}

void textureGenToStatic(const TextureGen2& t, bool textureApplied, StaticMetadata& m) {
    auto& texture = m.texture ? *m.texture : m.texture.emplace();
    texture.temporalProcessingApplied = t.temporalProcessingApplied;
    texture.textureApplied = textureApplied;
    auto& gen2 = texture.textureGen2 ? *texture.textureGen2 : texture.textureGen2.emplace();
    gen2.textureGen2Data = t.textureData;
}

std::optional<Texture> toTextureGen(const StaticMetadata& m) {
    const auto& texture = orEmpty(m.texture);
    if (const auto& gen1 = texture.textureGen1) {
        TextureGen1 t;
        t.temporalProcessingApplied = texture.temporalProcessingApplied;
        t.noiseReductionMode = gen1->textureGen1NoiseReduction.noiseReductionMode;
        t.noiseReductionStrength = narrowed<float>(gen1->textureGen1NoiseReduction.noiseReductionStrength);
        t.imageSharpness = static_cast<float>(gen1->textureGen1Sharpening.textureGen1Sharpness);
        t.imageDetail = static_cast<float>(gen1->textureGen1Sharpening.textureGen1Detail);
        return Texture(std::move(t));
    }
    if (auto gen2 = toTextureGen2(m))
        return Texture(std::move(*gen2));
    return std::nullopt;
}

std::optional<TextureGen2> toTextureGen2(const StaticMetadata& m) {
    const auto& texture = orEmpty(m.texture);
    if (!texture.textureGen2)
        return std::nullopt;
    return TextureGen2{texture.temporalProcessingApplied, texture.textureGen2->textureGen2Data};
}

std::optional<std::string> toProcessingModel(const StaticMetadata& m) {
    const auto& texture = orEmpty(m.texture);
    if (texture.textureGen1)
        return toString(Processing::ImageProcessingModel::ImageProcessingGen2);
    if (texture.textureGen2)
        return toString(Processing::ImageProcessingModel::ImageProcessingGen3);
    return std::nullopt;
}

} // namespace QorLib::Sdk
