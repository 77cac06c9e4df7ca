// The header-metadata records of one clip as the MXF library writes them, with owners for the
// sub-descriptors whose byte arrays the static metadata conversion allocates.
#pragma once

#include <memory>
#include <vector>

#include <zorvmxf/zorvmxf.h>

namespace QorLib {

namespace Mxf {

// Each deleter frees the byte arrays the conversion allocated for its record, then the record. The
// records must have been cleared before they were filled: unused entries hold null pointers.
struct ProcessingSubdescriptorDeleter {
    void operator()(zorvmxf_picture_essence_processing_subdescriptor_t* record) const noexcept;
};
struct TextureSubdescriptorDeleter {
    void operator()(zorvmxf_texture_processing_subdescriptor_t* record) const noexcept;
};
struct ClipSubdescriptorDeleter {
    void operator()(zorvmxf_clip_subdescriptor_t* record) const noexcept;
};

using ProcessingSubdescriptorPtr =
    std::unique_ptr<zorvmxf_picture_essence_processing_subdescriptor_t, ProcessingSubdescriptorDeleter>;
using TextureSubdescriptorPtr =
    std::unique_ptr<zorvmxf_texture_processing_subdescriptor_t, TextureSubdescriptorDeleter>;
using ClipSubdescriptorPtr = std::unique_ptr<zorvmxf_clip_subdescriptor_t, ClipSubdescriptorDeleter>;

} // namespace Mxf

// The picture descriptor points at the three sub-descriptors held here, so the bundle is neither
// copied nor moved once filled.
struct MxfEssenceDescriptors {
    zorvmxf_picture_essence_descriptor_t pictureEssenceDescriptor{};
    Mxf::TextureSubdescriptorPtr textureProcessingSubdescriptor;
    Mxf::ClipSubdescriptorPtr clipSubdescriptor;
    Mxf::ProcessingSubdescriptorPtr pictureEssenceProcessingSubdescriptor;
    zorvmxf_timecode_descriptor_t timecodeDescriptor{};
    std::vector<zorvmxf_aes3_sound_essence_descriptor_t> soundEssenceDescriptors;
    std::vector<zorvmxf_identification_t> identifications;

    MxfEssenceDescriptors() = default;
    MxfEssenceDescriptors(const MxfEssenceDescriptors&) = delete;
    MxfEssenceDescriptors& operator=(const MxfEssenceDescriptors&) = delete;
};

} // namespace QorLib
