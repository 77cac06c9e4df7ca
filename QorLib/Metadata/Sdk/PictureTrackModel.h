// The steps shared by the model-to-descriptor converters: the common descriptor part both ways,
// the texture records and the image-processing generation text.
//
// Integers narrow by keeping their low bits and widen without sign; doubles become the nearest float.
#pragma once

#include "Metadata/CameraMetadata.h"
#include "Metadata/Sdk/PictureTrackDescriptor.h"

#include <optional>
#include <string>

namespace QorLib::Sdk {

// Fills the common part from the model; maxSampleValue and pixelAspectRatio are left alone, and so
// is imageProcessingModel when the model holds no texture generation.
void toGeneric(const StaticMetadata& metadata, GenericPictureTrackDescriptor& descriptor);

// Writes the common part into the model. Fails (INVALID_VALUE) on an unknown imageProcessingModel text;
// an empty one leaves the model's generation as it was. The scene colour encoding takes the colour space only
// for a Kurv3 or Kurv4 transfer curve, the curves of camera scene encodings.
void genericToStatic(const GenericPictureTrackDescriptor& descriptor, StaticMetadata& metadata);

// Sets the model's texture from a record; the other generation is left alone.
void textureGenToStatic(const TextureGen1& texture, bool textureApplied, StaticMetadata& metadata);
void textureGenToStatic(const TextureGen2& texture, bool textureApplied, StaticMetadata& metadata);

// First generation when the model has one, else second generation, else none.
std::optional<Texture> toTextureGen(const StaticMetadata& metadata);
std::optional<TextureGen2> toTextureGen2(const StaticMetadata& metadata);

// "ImageProcessingGen2" for a first-generation texture, "ImageProcessingGen3" for a second-generation
// one, none without texture.
std::optional<std::string> toProcessingModel(const StaticMetadata& metadata);

} // namespace QorLib::Sdk
