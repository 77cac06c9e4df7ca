// The clip-level static metadata to and from the MXF library's header records: picture descriptor
// with its processing, texture and clip sub-descriptors, timecode, AES3 sound and identification.
#pragma once

#include "Metadata/CameraMetadata.h"
#include "Metadata/Converter/MxfConverterUtils.h"
#include "Metadata/Converter/MxfEssenceDescriptors.h"
#include "Span.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <zorvmxf/zorvmxf.h>

namespace QorLib {

// Model to records. Native MXF values kept in StaticMetadata::mxfMetadata (labels as the library's
// item names) are written back so that a copied clip keeps them. Failures throw ErrorValue;
// nothing allocated for a record outlives a failure.
class StaticMxfConverter {
public:
    // The whole bundle: the picture descriptor points at the bundle's sub-descriptors, each made only when
    // the metadata holds a set it carries (null otherwise, so that the file gets none of it).
    static void toMxfEssenceDescriptors(const StaticMetadata& metadata, MxfEssenceDescriptors& out);
    // Clears the record, then fills it; the sub-descriptor pointers stay null.
    static void toPictureEssenceDescriptor(const StaticMetadata& metadata,
                                           zorvmxf_picture_essence_descriptor_t& out);
    static Mxf::ProcessingSubdescriptorPtr toProcessingSubdescriptor(const StaticMetadata& metadata);
    static Mxf::TextureSubdescriptorPtr toTextureProcessingSubDescriptor(const StaticMetadata& metadata);
    static Mxf::ClipSubdescriptorPtr toClipSubdescriptor(const StaticMetadata& metadata);
    static void toTimecodeSubDescriptor(const StaticMetadata& metadata, zorvmxf_timecode_descriptor_t& out);
    // One record per audio channel.
    static std::vector<zorvmxf_aes3_sound_essence_descriptor_t>
    toSoundEssenceDescriptors(const StaticMetadata& metadata);
    static zorvmxf_identification_t toZorvmxfIdentification(const Mxf::NativeIdentification& identification);
    static std::vector<zorvmxf_identification_t> toZorvmxfIdentificationSets(const StaticMetadata& metadata);
    // At most 10 identifications (MXF_ERROR beyond).
    static void toIdentificationList(const StaticMetadata& metadata, zorvmxf_identification_list_t& out);

    // Records of an opened file to the model. Replaces the clip-level sets of `metadata`; its header,
    // descriptive sets and application record stay. Every text, label and byte list is copied out.
    // A picture descriptor without one of its sub-descriptors reads the missing values as absent.
    static void appendClipBasedMetadata(StaticMetadata& metadata,
                                        const zorvmxf_picture_essence_descriptor_t& picture,
                                        const zorvmxf_timecode_descriptor_t& timecode,
                                        std::span<const zorvmxf_identification_t> identifications,
                                        std::span<const zorvmxf_aes3_sound_essence_descriptor_t> sounds,
                                        ByteSpan creationDate, std::int64_t duration, std::int64_t startFrame,
                                        ByteSpan umid);
    static StaticMetadata toClipBasedMetadata(const zorvmxf_picture_essence_descriptor_t& picture,
                                              const zorvmxf_timecode_descriptor_t& timecode,
                                              std::span<const zorvmxf_identification_t> identifications,
                                              std::span<const zorvmxf_aes3_sound_essence_descriptor_t> sounds,
                                              ByteSpan creationDate, std::int64_t duration,
                                              std::int64_t startFrame, ByteSpan umid);

    // Absent when the file has none of the sub-descriptors the set is read from.
    static std::optional<Sensor::Device> toSensorDevice(const zorvmxf_picture_essence_descriptor_t& picture);
    static std::optional<Sensor::SensorStateStatic>
    toSensorState(const zorvmxf_picture_essence_descriptor_t& picture);
    static Recording::ImageSize toImageSize(const zorvmxf_picture_essence_descriptor_t& picture);
    static std::optional<Processing::Color> toColor(const zorvmxf_picture_essence_descriptor_t& picture);
    static std::optional<Processing::Processing>
    toProcessing(const zorvmxf_picture_essence_descriptor_t& picture);
    static std::optional<Processing::WhiteBalanceStatic>
    toWhiteBalance(const zorvmxf_picture_essence_descriptor_t& picture);
    static std::optional<Recording::ImageChecksumType>
    toChecksum(const zorvmxf_picture_essence_descriptor_t& picture);
    static Clip::ClipInfo toClipInfo(const zorvmxf_picture_essence_descriptor_t& picture,
                                     ByteSpan creationDate, std::int64_t duration, std::int64_t startFrame,
                                     ByteSpan umid);
    static Recording::ProjectRate toProjectRate(const zorvmxf_timecode_descriptor_t& timecode);
    static Processing::Texture toTexture(const zorvmxf_texture_processing_subdescriptor_t& texture);
    // Empty list: no audio.
    static std::optional<Recording::Audio>
    toAudio(std::span<const zorvmxf_aes3_sound_essence_descriptor_t> sounds);
    static Mxf::GenericMetadata
    toGenericMetadata(const zorvmxf_picture_essence_descriptor_t& picture,
                      const zorvmxf_timecode_descriptor_t& timecode,
                      std::span<const zorvmxf_identification_t> identifications,
                      std::span<const zorvmxf_aes3_sound_essence_descriptor_t> sounds);
};

Sensor::SensorDimensions toSensorDimensions(const zorvmxf_sensor_dimensions_t& dimensions);
Sensor::SensorAcquisitionRectangle toAcquisitionRectangle(const zorvmxf_rectangle_t& rectangle);
Sensor::ImageReversal toImageReversal(bool flipPresent, bool flip, bool flopPresent, bool flop);
// Absent unless the mask data is present: an active flag without data says nothing to apply.
std::optional<Sensor::UserPixelMasking> toUserPixelMask(const zorvmxf_sensor_characteristics_t& sensor);
Processing::TextureGen1 toTextureGen1(const zorvmxf_texture_processing_subdescriptor_t& texture);
Processing::TextureGen2 toTextureGen2(const zorvmxf_texture_processing_subdescriptor_t& texture);

} // namespace QorLib
