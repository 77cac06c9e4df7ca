// The MXF library's header records of an opened file to static metadata, keeping the file's native
// MXF values in the generic metadata.
#include "Metadata/Converter/StaticMxfConverter.h"

#include "Metadata/EnumText.h"
#include "Result.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace QorLib {

namespace {

// Wraps the library's key check so that callers can branch on a bool. toProcessing and toTexture
// try one key after another with it, so a label that matches none of them falls through and leaves
// the choice unset instead of failing.
bool matchesKey(const std::uint8_t* ul, const zorvmxf_match_key_t& key) {
    return zorvmxf_check_key(ul, &key) == ZORVMXF_OK;
}

// The item name of the key table's record for a label (matched under the record's mask).
std::string itemNameOf(UlView ul, const char* field) {
    // The lookup receives only a pointer, so the view must cover a whole 16-byte label. A label
    // that is not in the key table throws, with the label and the field name in the message.
    // toGenericMetadata therefore fails for a file whose descriptor or container label the library
    // does not know.
    const zorvmxf_match_key_t* key = zorvmxf_key_from_ul_get(ul.data());
    if (key == nullptr)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Invalid UL '" << toUlString(ul) << "' for " << field << ".");
    // A key record may lack an item name. The empty string stands in for it, because building a
    // std::string from a null pointer is undefined.
    return key->item_name ? key->item_name : "";
}

// Copies the block, so the result outlives the library's record. A null pointer and a zero length
// both give an empty list, so callers that must tell "absent" from "empty" test the record's
// present flag first.
std::vector<std::uint8_t> bytesOf(const zorvmxf_data_block_t& block) {
    if (block.data == nullptr || block.length == 0)
        return {};
    // Two pointers in the braces select the vector's range constructor: the end is one past the
    // last byte, so a length of 3 copies bytes 0 to 2.
    return {block.data, block.data + block.length};
}

// Counts come from the file: one beyond its record's capacity is a bad file, not a longer list.
std::size_t checkedCount(std::uint32_t count, std::size_t capacity, const char* what) {
    // A count equal to the capacity is still valid: with room for 4 entries, 4 passes and 5
    // throws. Callers must take the returned value before they index the record's fixed array,
    // since nothing later checks the bound again.
    if (count > capacity)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Invalid MXF header metadata: " << what << " count " << count
                                                                               << " exceeds " << capacity
                                                                               << ".");
    return count;
}

// A present flag of any nonzero value counts as set. With an explicit bool as T, the argument is
// converted first, so a nonzero flag value in the record becomes true. Without a T, the optional
// takes the record field's own type.
template <typename T> std::optional<T> optionalOf(std::uint8_t present, T value) {
    return present ? std::optional<T>(value) : std::nullopt;
}

// The file's processing sub-descriptor, or null when it has none: the library keeps a record for every
// picture, and an unset (all-zero) label says that the file had no such sub-descriptor to fill it from.
const zorvmxf_picture_essence_processing_subdescriptor_t*
processingOf(const zorvmxf_picture_essence_descriptor_t& picture) {
    // Callers use the result as the test for "the file has this set". toClipInfo and toImageSize
    // read the record directly instead and rely on the present flag of each value.
    const auto* p = picture.image_essence_processing_subdescriptor;
    return p && !isUnsetUl(UlView(p->subdescriptor_ul, 16)) ? p : nullptr;
}

// A zero label reads as its members unset: the copy of a clip without colour carries such labels.
Processing::ColorSpace colorSpaceOf(const std::uint8_t* primaries, const std::uint8_t* transfer) {
    // One primaries label supplies two members, the primaries and the white point, while the curve
    // has its own label. With the primaries set and the transfer label zero, the result has both
    // of the former and no curve.
    const UlView p(primaries, 16);
    const UlView t(transfer, 16);
    Processing::ColorSpace space;
    if (!isUnsetUl(p)) {
        space.primaries = toColorPrimaries(p);
        space.whitePoint = toWhitePoint(p);
    }
    if (!isUnsetUl(t))
        space.transferCurve = toTransferCurve(t);
    return space;
}

// Converts one LUT record for toColor. Only the identifier has a present flag; mesh points, gain,
// offset and scaling factor are copied as stored, zeros included.
Processing::The3DLut toLut(const zorvmxf_3d_lut_t& lut) {
    Processing::The3DLut out;
    out.lut3DData = bytesOf(lut.lut_3d_data);
    if (lut.identifier_present)
        out.lut3DID = utf16ToString(lut.identifier);
    out.lut3DMeshPoints = lut.mesh_points_per_channel;
    out.lut3DNormalization = {lut.normalization_gain, lut.normalization_offset};
    out.lut3DScalingFactor = lut.scaling_factor;
    out.lut3DSourceColorSpace = colorSpaceOf(lut.source_color_encoding.primaries_and_white_point,
                                             lut.source_color_encoding.transfer_function);
    out.lut3DTargetColorSpace = colorSpaceOf(lut.target_color_encoding.primaries_and_white_point,
                                             lut.target_color_encoding.transfer_function);
    return out;
}

// Keeps the file's order: entry i of the result is data set i of the record. A set without bytes
// still adds an empty entry, so the sets after it keep their positions.
std::vector<std::vector<std::uint8_t>> dataSetsOf(const zorvmxf_tbcc_data_sets_t& sets, const char* what) {
    std::vector<std::vector<std::uint8_t>> out;
    const std::size_t count = checkedCount(sets.count, std::size(sets.data), what);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(bytesOf(sets.data[i]));
    return out;
}

// The correction is absent only when both directions have no data sets. With 0 forward and 2
// inverse sets, the result has an empty forward list, a forward map of the full map length and
// both inverse members filled.
std::optional<Processing::Tbcc> toTbcc(const zorvmxf_color_processing_t& color) {
    if (color.forward_tbcc.count == 0 && color.inverse_tbcc.count == 0)
        return std::nullopt;
    // Both maps have the length of the record's one map length.
    const std::size_t mapLength =
        checkedCount(color.nd_filter_count, std::size(color.forward_tbcc.map), "colour correction map");
    // The length was checked before this point, so a bad count throws before either map is read.
    Processing::Tbcc tbcc;
    tbcc.tbccForwardDataSets = dataSetsOf(color.forward_tbcc, "forward colour correction data set");
    tbcc.tbccForwardFilterMap.assign(color.forward_tbcc.map, color.forward_tbcc.map + mapLength);
    // The forward members are filled in every case that gets this far, but the inverse ones stay
    // at their defaults when the file has no inverse data set, even if the record's map length is
    // not zero.
    if (color.inverse_tbcc.count != 0) {
        tbcc.tbccInverseDataSets = dataSetsOf(color.inverse_tbcc, "inverse colour correction data set");
        // Forward and inverse are the same record type, so the length checked against the forward
        // map's capacity also holds for this map.
        tbcc.tbccInverseFilterMap =
            std::vector<std::uint8_t>(color.inverse_tbcc.map, color.inverse_tbcc.map + mapLength);
    }
    return tbcc;
}

// Each member follows its own present flag, so a value the file leaves out stays unset and a
// stored zero stays a zero. toCoded relies on this when it compares the whole set with a default
// one to see whether anything was read.
void readMpeg(Mxf::PictureEssenceDescriptorMpeg& mpeg, const zorvmxf_picture_essence_descriptor_t& p) {
    mpeg.activeFormatDescriptor = optionalOf(p.active_format_descriptor_present, p.active_format_descriptor);
    mpeg.imageAlignmentOffset = optionalOf(p.image_alignment_offset_present, p.image_alignment_offset);
    mpeg.fieldDominance = optionalOf(p.field_dominance_present, p.field_dominance);
    mpeg.singleMpegSequenceFlag = optionalOf<bool>(p.single_sequence_present, p.single_sequence);
    mpeg.constantBFrameFlag = optionalOf<bool>(p.constant_b_frames_present, p.constant_b_frames);
    mpeg.codedContentType = optionalOf(p.coded_content_type_present, p.coded_content_type);
    mpeg.lowDelayFlag = optionalOf<bool>(p.low_delay_present, p.low_delay);
    mpeg.closedGopFlag = optionalOf<bool>(p.closed_gop_present, p.closed_gop);
    mpeg.identicalGopFlag = optionalOf<bool>(p.identical_gop_present, p.identical_gop);
    mpeg.maximumGop = optionalOf(p.max_gop_present, p.max_gop);
    mpeg.bPictureCount = optionalOf(p.b_picture_count_present, p.b_picture_count);
    mpeg.bitRate = optionalOf(p.bit_rate_present, p.bit_rate);
    mpeg.profileAndLevel = optionalOf(p.profile_and_level_present, p.profile_and_level);
}

// The values a ProRes file carries too.
void readCdciLevels(Mxf::PictureEssenceDescriptorMpeg& mpeg, const zorvmxf_picture_essence_descriptor_t& p) {
    // Fills the members that readMpeg leaves alone, so the two can run on the same object in
    // either order. toCoded calls this one for both MPEG and ProRes containers.
    mpeg.colorSiting = optionalOf(p.color_siting_present, p.color_siting);
    mpeg.reversedByteOrder = optionalOf<bool>(p.reversed_byte_order_present, p.reversed_byte_order);
    mpeg.paddingBits = optionalOf(p.padding_bits_present, p.padding_bits);
    mpeg.blackRefLevel = optionalOf(p.black_ref_level_present, p.black_ref_level);
    mpeg.whiteRefLevel = optionalOf(p.white_ref_level_present, p.white_ref_level);
    mpeg.colorRange = optionalOf(p.color_range_present, p.color_range);
}

// Copies every byte of the view without a length check, so the view must not be longer than the
// label array. The callers here pass 16-byte views.
Mxf::RawColorLabels::Label labelOf(UlView ul) {
    Mxf::RawColorLabels::Label label;
    std::copy(ul.begin(), ul.end(), label.begin());
    return label;
}

// The colour space as the model names it: present when the file has both labels, a member unset where its
// label has no name. Another writer's labels that this does not write back are kept as they are, the pair
// together, so a copy carries the colour over instead of refusing or dropping it.
void readPictureColor(const zorvmxf_picture_essence_descriptor_t& p,
                      Mxf::NativePictureEssenceDescriptor& np) {
    // An all-zero label counts as missing. With both missing, nothing is set; with only one, there
    // is no colour space and that label is kept raw.
    const UlView primaries(p.color_primaries, 16);
    const UlView transfer(p.transfer_characteristic, 16);
    const bool hasPrimaries = !isUnsetUl(primaries);
    const bool hasTransfer = !isUnsetUl(transfer);
    // Becomes true only when the model's names are enough to produce the labels again. Until that
    // is proven, the raw labels are kept.
    bool writtenBack = false;
    if (hasPrimaries && hasTransfer) {
        Processing::ColorSpace space;
        // The map lookup reports an unknown label as an empty result, which lets a file from
        // another writer open. The white point is read from the same label, and only once the
        // primaries have a name.
        const auto named = findMetadataEnum(colorPrimariesMap(), primaries);
        if (named) {
            space.primaries = *named;
            space.whitePoint = toWhitePoint(primaries);
        }
        const auto curve = findMetadataEnum(transferCurveMap(), transfer);
        if (curve)
            space.transferCurve = *curve;
        // Assigned even when neither label has a name: an empty colour space still tells the
        // reader that the file had both labels.
        np.colorSpace = space;
        // Three known members are not enough, since they must also form a combination that
        // findMxfColorSpace has an entry for. A known primaries label with an unknown curve ends
        // up in both places: the colour space holds primaries and white point, and both raw labels
        // are kept below.
        writtenBack =
            named && curve && findMxfColorSpace(space.primaries, space.whitePoint, space.transferCurve);
    }
    if (writtenBack)
        return;
    // Each label is kept on its own condition, because this point is also reached with only one of
    // them, or none, in the file.
    if (hasPrimaries)
        np.rawColorLabels.colorPrimaries = labelOf(primaries);
    if (hasTransfer)
        np.rawColorLabels.transferCharacteristic = labelOf(transfer);
}

// The raw labels belong to the enclosing picture descriptor, not to the coded part, so the caller
// passes them in. The only one written here is the coding equations label; the colour labels are
// set by readPictureColor.
Mxf::PictureEssenceDescriptorCoded toCoded(const zorvmxf_picture_essence_descriptor_t& p,
                                           Mxf::RawColorLabels& raw) {
    Mxf::PictureEssenceDescriptorCoded coded;
    coded.signalStandard = p.signal_standard;
    coded.horizontalSubsampling = p.horizontal_subsampling;
    coded.verticalSubsampling = p.vertical_subsampling;
    // The file holds 32 bits; a depth the model's 8 bits cannot hold is no depth any picture has.
    if (p.alpha_sample_depth_present == 1 && p.alpha_sample_depth <= 0xFF)
        coded.alphaSampleDepth = static_cast<std::uint8_t>(p.alpha_sample_depth);
    // SMPTE universal labels begin with the byte 0x06, so a field that is flagged present but
    // holds zeros or other non-label bytes is skipped and neither named nor kept raw.
    if (p.coding_equations_present && p.coding_equations[0] == 0x06) {
        const UlView equations(p.coding_equations, 16);
        // A label with a name is stored as the enum alone. One without a name leaves the enum
        // unset and goes to the raw labels, so exactly one of the two holds it.
        coded.codingEquations = findMetadataEnum(codingEquationsMap(), equations);
        if (!coded.codingEquations)
            raw.codingEquations = labelOf(equations); // BT.601, SMPTE 240M and others without a name here
    }
    // Filled as a local first, so that it can be compared with an untouched set before it is
    // attached.
    Mxf::PictureEssenceDescriptorMpeg mpeg;
    // Compares all 16 bytes exactly, unlike the masked lookup in itemNameOf. A container label
    // that differs in a single byte reads as neither MPEG nor ProRes, and its level and MPEG
    // values are not collected.
    if (std::memcmp(p.essence_container, zorvmxf_key_mxf_gc_frame_wrapped_mpeg_es_videostream_0_sid.ul, 16) ==
        0) {
        readCdciLevels(mpeg, p);
        readMpeg(mpeg, p);
    } else if (std::memcmp(p.essence_container,
                           zorvmxf_key_mxf_gc_frame_wrapped_essence_container_prores_picture.ul, 16) == 0) {
        readCdciLevels(mpeg, p);
    }
    // The set is attached only if at least one value was present. An MPEG file with every flag
    // clear gives the same result as a container of another kind: no MPEG set.
    if (mpeg != Mxf::PictureEssenceDescriptorMpeg{})
        coded.mpeg = mpeg;
    return coded;
}

// Gathers the picture values that the model's own sets do not hold, for toGenericMetadata. The
// descriptor and container labels are required: itemNameOf throws for an unknown one, before any
// of the optional values are read.
Mxf::NativePictureEssenceDescriptor toNativePicture(const zorvmxf_picture_essence_descriptor_t& p) {
    Mxf::NativePictureEssenceDescriptor np;
    np.file.descriptorUl = itemNameOf(p.descriptor_ul, "descriptor_ul");
    np.file.essenceContainer = itemNameOf(p.essence_container, "essence_container");
    np.file.linkedTrackId = p.linked_track_id;
    np.file.sampleRate = rationalToString(p.sample_rate);
    // For these four offsets a stored zero is treated like an absent value: present with 0 stays
    // unset, present with 1 is kept. A reader of the model cannot tell the first case from a file
    // without the field.
    if (p.stored_f2_offset_present && p.stored_f2_offset != 0)
        np.storedF2Offset = p.stored_f2_offset;
    if (p.display_f2_offset_present && p.display_f2_offset != 0)
        np.displayF2Offset = p.display_f2_offset;
    if (p.image_start_offset_present && p.image_start_offset != 0)
        np.imageStartOffset = p.image_start_offset;
    if (p.image_end_offset_present && p.image_end_offset != 0)
        np.imageEndOffset = p.image_end_offset;
    // Runs before the coded part is read. Both write to the raw colour labels, but to different
    // members, so neither overwrites the other.
    readPictureColor(p, np);
    np.videoLineMap = {p.video_line_map[0], p.video_line_map[1]};
    np.componentDepth = p.component_depth;
    const auto type = static_cast<Mxf::PictureEssenceDescriptorType>(p.picture_type);
    np.type = toString<Mxf::PictureEssenceDescriptorType>(type);
    // Signal standard, subsampling, alpha depth and coding equations are read for coded pictures
    // only; for other types the coded part stays at its default.
    if (type == Mxf::PictureEssenceDescriptorType::Coded)
        np.coded = toCoded(p, np.rawColorLabels);
    return np;
}

// Converts one sound record, which stands for one audio channel. toAudio summarises the records
// into a single set from the first one, while this keeps the values of every record. Unknown
// descriptor or container labels throw, as for the picture.
Mxf::NativeSoundEssenceDescriptor toNativeSound(const zorvmxf_aes3_sound_essence_descriptor_t& s) {
    Mxf::NativeSoundEssenceDescriptor native;
    native.file.descriptorUl = itemNameOf(s.descriptor_ul, "descriptor_ul");
    native.file.essenceContainer = itemNameOf(s.essence_container, "essence_container");
    native.file.linkedTrackId = s.linked_track_id;
    native.file.sampleRate = rationalToString(s.sample_rate);
    native.lockedUnlocked = s.locked_unlocked;
    native.audioRefLevel = s.audio_ref_level;
    native.blockAlign = s.block_align;
    native.averageBytesPerSecond = s.average_bytes_per_second;
    native.channelStatusMode = s.channel_status_mode;
    native.fixedChannelStatusData = fixedChannelStatusDataToString(s.fixed_channel_status_data);
    return native;
}

// Names, identifiers and the modification date are read without a present flag. The two versions
// have one each and stay unset without it, so "no version" differs from a version made of zeros.
Mxf::NativeIdentification toNativeIdentification(const zorvmxf_identification_t& id) {
    Mxf::NativeIdentification native;
    native.thisGenerationUid = toUlString(id.this_generation_uid);
    native.productUid = toUlString(id.product_uid);
    native.companyName = utf16ToString(id.company_name);
    native.productName = utf16ToString(id.product_name);
    native.versionString = utf16ToString(id.version_string);
    if (id.product_version_present) {
        // toVersionString writes into the string it is given, so the text is built in a local and
        // then assigned to the model's member.
        std::string text;
        toVersionString(text, id.product_version);
        native.applicationVersion = text;
    }
    if (id.toolkit_version_present) {
        std::string text;
        toVersionString(text, id.toolkit_version);
        native.toolkitVersion = text;
    }
    native.modificationDate = zorvmxfTimeStampToString(id.modification_date);
    return native;
}

} // namespace

// The values are matched by position: height first, then width. A change to the member order of
// the model type has to be repeated here.
Sensor::SensorDimensions toSensorDimensions(const zorvmxf_sensor_dimensions_t& dimensions) {
    return {dimensions.height, dimensions.width};
}

Sensor::SensorAcquisitionRectangle toAcquisitionRectangle(const zorvmxf_rectangle_t& rectangle) {
    // Also by position: height, left offset, top offset, width. The offsets stand between the two
    // sizes, so the order differs from the usual x, y, width, height.
    return {rectangle.height, rectangle.left_offset, rectangle.top_offset, rectangle.width};
}

// Flip maps to vertical and flop to horizontal. Each direction is set only when its flag is
// present, so the result keeps "not reversed" (false) apart from "not stated" (unset).
Sensor::ImageReversal toImageReversal(bool flipPresent, bool flip, bool flopPresent, bool flop) {
    Sensor::ImageReversal reversal;
    if (flipPresent)
        reversal.vertical = flip;
    if (flopPresent)
        reversal.horizontal = flop;
    return reversal;
}

std::optional<Sensor::UserPixelMasking> toUserPixelMask(const zorvmxf_sensor_characteristics_t& sensor) {
    // The test is on the data's present flag, not on its length. Data that is present but empty
    // gives a mask with an empty byte list, with the active flag taken as stored.
    if (!sensor.sensor_user_pixel_mask_data_present)
        return std::nullopt;
    return Sensor::UserPixelMasking{sensor.sensor_user_pixel_mask_active != 0,
                                    bytesOf(sensor.sensor_user_pixel_mask_data)};
}

// Reads the record's gen1 part without looking at its label, so the caller has to know the
// generation. toTexture checks the label before it calls this.
Processing::TextureGen1 toTextureGen1(const zorvmxf_texture_processing_subdescriptor_t& texture) {
    Processing::TextureGen1 gen1;
    gen1.textureGen1NoiseReduction.noiseReductionMode =
        toNoiseReductionModeEnum(texture.gen1.noise_reduction_mode);
    // The strength is optional in the file, whereas the mode, sharpness and detail are taken
    // unconditionally.
    if (texture.gen1.noise_reduction_strength_present)
        gen1.textureGen1NoiseReduction.noiseReductionStrength = texture.gen1.noise_reduction_strength;
    gen1.textureGen1Sharpening.textureGen1Sharpness = texture.gen1.image_sharpness;
    gen1.textureGen1Sharpening.textureGen1Detail = texture.gen1.image_detail;
    return gen1;
}

// Counterpart for the record's gen2 part, with the same precondition on the label. The data is
// taken without a present flag and may be empty; the file name is set only when the file has one.
Processing::TextureGen2 toTextureGen2(const zorvmxf_texture_processing_subdescriptor_t& texture) {
    Processing::TextureGen2 gen2;
    gen2.textureGen2Data = bytesOf(texture.gen2.texture_data);
    if (texture.gen2.texture_file_name_present)
        gen2.textureGen2Filename = utf16ToString(texture.gen2.texture_file_name);
    return gen2;
}

void StaticMxfConverter::appendClipBasedMetadata(
    StaticMetadata& metadata, const zorvmxf_picture_essence_descriptor_t& picture,
    const zorvmxf_timecode_descriptor_t& timecode, std::span<const zorvmxf_identification_t> identifications,
    std::span<const zorvmxf_aes3_sound_essence_descriptor_t> sounds, ByteSpan creationDate,
    std::int64_t duration, std::int64_t startFrame, ByteSpan umid) {
    // The sets are assigned one by one, and several of the readers can throw on a bad label or
    // count. After a throw, the sets assigned so far are already replaced while the later ones
    // still hold their old values.
    metadata.sensorDevice = toSensorDevice(picture);
    metadata.sensorState = toSensorState(picture);
    metadata.clipInfo = toClipInfo(picture, creationDate, duration, startFrame, umid);
    metadata.imageSize = toImageSize(picture);
    metadata.color = toColor(picture);
    metadata.processing = toProcessing(picture);
    metadata.whiteBalance = toWhiteBalance(picture);
    // This call converts the descriptor labels through itemNameOf, so an unknown label surfaces
    // here even when the sets above were read without trouble.
    metadata.mxfMetadata = toGenericMetadata(picture, timecode, identifications, sounds);
    if (picture.texture_processing_subdescriptor)
        metadata.texture = toTexture(*picture.texture_processing_subdescriptor);
    metadata.projectRate = toProjectRate(timecode);
    metadata.checksumStatic.checksumType = toChecksum(picture);
    if (!sounds.empty())
        metadata.audio = toAudio(sounds);
}

StaticMetadata StaticMxfConverter::toClipBasedMetadata(
    const zorvmxf_picture_essence_descriptor_t& picture, const zorvmxf_timecode_descriptor_t& timecode,
    std::span<const zorvmxf_identification_t> identifications,
    std::span<const zorvmxf_aes3_sound_essence_descriptor_t> sounds, ByteSpan creationDate,
    std::int64_t duration, std::int64_t startFrame, ByteSpan umid) {
    // Starts from a default model, so the sets that do not come from the records keep their
    // defaults. A throw discards this local, and the caller never sees a half-filled model.
    StaticMetadata metadata;
    appendClipBasedMetadata(metadata, picture, timecode, identifications, sounds, creationDate, duration,
                            startFrame, umid);
    return metadata;
}

// A missing sub-descriptor reads as absent values throughout: files that lack one still open. A set the
// file has none of its sub-descriptors for is absent; one it has some of holds what they say.
std::optional<Sensor::Device>
StaticMxfConverter::toSensorDevice(const zorvmxf_picture_essence_descriptor_t& picture) {
    // The set draws on two sources: the filter layout from the processing record, the sensor's
    // size, name and pitch from the clip record. A processing record without a layout does not
    // count, so with no clip record beside it the device is absent.
    const auto* processing = processingOf(picture);
    const bool layout = processing && processing->cfa_layout_present;
    if (!layout && !picture.clip_subdescriptor)
        return std::nullopt;
    Sensor::Device device;
    if (layout)
        device.colorFilterArrayLayout = toColorFilterArrayLayout(processing->cfa_layout);
    if (const auto* clip = picture.clip_subdescriptor) {
        const auto& sensor = clip->sensor_characteristics;
        device.sensorDimensions = toSensorDimensions(sensor.dimensions);
        device.sensorName = utf16ToString(sensor.sensor_name);
        device.sensorPixelPitch = sensor.pixel_pitch;
    }
    return device;
}

std::optional<Sensor::SensorStateStatic>
StaticMxfConverter::toSensorState(const zorvmxf_picture_essence_descriptor_t& picture) {
    // Any one of three records is enough to make the set. With the texture record alone, only the
    // burst denoise flag is filled, and the rectangle, mask and reversal keep their defaults.
    const auto* processing = processingOf(picture);
    if (!picture.clip_subdescriptor && !picture.texture_processing_subdescriptor && !processing)
        return std::nullopt;
    Sensor::SensorStateStatic state;
    if (const auto* clip = picture.clip_subdescriptor) {
        state.acquisitionRect = toAcquisitionRectangle(clip->sensor_characteristics.acquisition_rectangle);
        state.userPixelMasking = toUserPixelMask(clip->sensor_characteristics);
    }
    if (const auto* texture = picture.texture_processing_subdescriptor)
        state.burstDenoise = texture->burst_noise_reduction_applied != 0;
    if (processing)
        state.imageReversal = toImageReversal(processing->flip_present, processing->flip,
                                              processing->flop_present, processing->flop);
    return state;
}

Clip::ClipInfo StaticMxfConverter::toClipInfo(const zorvmxf_picture_essence_descriptor_t& picture,
                                              ByteSpan creationDate, std::int64_t duration,
                                              std::int64_t startFrame, ByteSpan umid) {
    // The clip information is always returned, because codec, date, duration, start frame and UMID
    // come from the picture record itself or from the arguments, not from a sub-descriptor.
    Clip::ClipInfo info;
    info.videoCodec = toVideoCodecEnum(picture.picture_essence_coding);
    // The finer coding value exists for the two ZORVRAW codecs only, so the same label is
    // converted a second time just for them. For other codecs the member stays unset.
    if (info.videoCodec == Clip::VideoCodec::ZorvrawHde ||
        info.videoCodec == Clip::VideoCodec::ZorvrawUncompressed)
        info.zorvRawPictureEssenceCoding = toZorvrawPictureEssenceCodingEnum(picture.picture_essence_coding);
    // Reads the record directly, not through processingOf, so the present flag alone decides and a
    // version is taken even when the record's own label is zero.
    if (const auto* processing = picture.image_essence_processing_subdescriptor;
        processing && processing->video_codec_version_present)
        info.videoCodecVersion = utf16ToString(processing->video_codec_version);
    info.clipCreationTime = zorvmxfTimeStampToString(creationDate);
    info.clipDuration = duration;
    info.clipStartFrameNumber = startFrame;
    info.clipUMID = toUmidString(umid);
    return info;
}

Recording::ImageSize StaticMxfConverter::toImageSize(const zorvmxf_picture_essence_descriptor_t& picture) {
    Recording::ImageSize size;
    // Filled by position: aspect ratio, height, x offset, y offset, width. The sampled rectangle
    // below has the same order without the ratio.
    size.displayRect = {rationalToString(picture.aspect_ratio), picture.display_height,
                        picture.display_x_offset, picture.display_y_offset, picture.display_width};
    size.frameLayout = toFrameLayoutEnum(picture.frame_layout);
    size.sampledRect = {picture.sampled_height, picture.sampled_x_offset, picture.sampled_y_offset,
                        picture.sampled_width};
    size.storedSize = {picture.stored_height, picture.stored_width};
    // As in toClipInfo, the present flags decide here and the record's label is not consulted.
    if (const auto* p = picture.image_essence_processing_subdescriptor) {
        // One present value is enough to make the rectangle, and a missing partner becomes 0. With
        // only a height of 2160 present, the result is height 2160 and width 0; with neither
        // present, the size stays unset. A reader must therefore expect a zero side.
        if (p->base_image_stored_height_present || p->base_image_stored_width_present)
            size.baseImageStoredSize = Recording::ImageSizeRectangle{
                p->base_image_stored_height_present ? p->base_image_stored_height : 0,
                p->base_image_stored_width_present ? p->base_image_stored_width : 0};
        // Works the same way with four values: any one creates the rectangle and the missing ones
        // read as 0, so an offset of 0 can mean either "stored as 0" or "not in the file".
        if (p->base_image_sampled_height_present || p->base_image_sampled_width_present ||
            p->base_image_sampled_x_offset_present || p->base_image_sampled_y_offset_present)
            size.baseImageSampledSize = Recording::SampledImageRectangle{
                p->base_image_sampled_height_present ? p->base_image_sampled_height : 0,
                p->base_image_sampled_x_offset_present ? p->base_image_sampled_x_offset : 0,
                p->base_image_sampled_y_offset_present ? p->base_image_sampled_y_offset : 0,
                p->base_image_sampled_width_present ? p->base_image_sampled_width : 0};
    }
    return size;
}

std::optional<Processing::Color>
StaticMxfConverter::toColor(const zorvmxf_picture_essence_descriptor_t& picture) {
    // All colour values live in the clip record, so without it there is no colour set at all, not
    // one filled with defaults.
    const auto* clip = picture.clip_subdescriptor;
    if (clip == nullptr)
        return std::nullopt;
    Processing::Color color;
    const auto& cp = clip->color_processing;
    // The flags and CDL values are copied without present flags. The look's file name, intensity
    // and note and the rendering version follow their own flags and stay unset otherwise.
    color.lookApplied = cp.color_look_applied != 0;
    color.lookInfo.lookModified = cp.look_modified != 0;
    color.cdl.cdlSlope = {cp.cdl_slope[0], cp.cdl_slope[1], cp.cdl_slope[2]};
    color.cdl.cdlOffset = {cp.cdl_offset[0], cp.cdl_offset[1], cp.cdl_offset[2]};
    color.cdl.cdlPower = {cp.cdl_power[0], cp.cdl_power[1], cp.cdl_power[2]};
    color.cdl.cdlSaturation = cp.cdl_saturation;
    if (cp.look_file_name_present)
        color.lookInfo.lookFilename = utf16ToString(cp.look_file_name);
    if (cp.look_intensity_present)
        color.lookInfo.lookIntensity = static_cast<std::int32_t>(cp.look_intensity);
    if (cp.look_note_present)
        color.lookInfo.lookNote = utf16ToString(cp.look_note);
    if (cp.video_rendering_version_present)
        color.videoRenderingVersion = utf16ToString(cp.video_rendering_version);
    // The scene encoding has the same three parts as a colour space but is assigned member by
    // member, so a zero label leaves its part unset here too.
    const auto scene = colorSpaceOf(cp.scene_color_encoding.primaries_and_white_point,
                                    cp.scene_color_encoding.transfer_function);
    color.sceneColorEncoding = {scene.primaries, scene.whitePoint, scene.transferCurve};
    // The count is checked before the loop, so a bad count throws before any LUT is converted. The
    // list keeps the file's order and stays empty for a count of 0.
    const std::size_t luts = checkedCount(cp.lut3d_count, std::size(cp.lut_3ds), "3D LUT");
    for (std::size_t i = 0; i < luts; ++i)
        color.lut3D.push_back(toLut(cp.lut_3ds[i]));
    color.tbcc = toTbcc(cp);
    return color;
}

std::optional<Processing::Processing>
StaticMxfConverter::toProcessing(const zorvmxf_picture_essence_descriptor_t& picture) {
    const auto* p = processingOf(picture);
    if (p == nullptr)
        return std::nullopt;
    Processing::Processing processing;
    using Model = Processing::ImageProcessingModel;
    // Only generations 2 and 3 are recognised. Any other label, an unset one included, leaves the
    // model at its default, and the rest of the set is still read.
    if (matchesKey(p->image_processing_model, zorvmxf_key_image_processing_generation_2))
        processing.imageProcessingModel = Model::ImageProcessingGen2;
    else if (matchesKey(p->image_processing_model, zorvmxf_key_image_processing_generation_3))
        processing.imageProcessingModel = Model::ImageProcessingGen3;
    if (p->image_processing_version_present)
        processing.imageProcessingVersion = utf16ToString(p->image_processing_version);
    if (p->minimum_required_image_processing_version_present)
        processing.minimumRequiredImageProcessingVersion =
            utf16ToString(p->minimum_required_image_processing_version);
    // The tables sit in a fixed array with a count, which has to pass the capacity check before
    // the loop uses it.
    const auto& tables = p->model_parameter_tables;
    const std::size_t count =
        checkedCount(tables.count, std::size(tables.tables), "image processing model parameter table");
    // With no tables the member is left unset instead of being given an empty list, so its
    // presence tells that there is at least one table.
    if (count != 0) {
        std::vector<Processing::ImageProcessingModelParametersTable> out;
        for (std::size_t i = 0; i < count; ++i)
            out.push_back({bytesOf(tables.tables[i].data), utf16ToString(tables.tables[i].name),
                           utf16ToString(tables.tables[i].version)});
        processing.imageProcessingModelParameterTables = std::move(out);
    }
    // A stored 0 is kept as a value here, unlike the picture offsets in toNativePicture, where 0
    // counts as absent.
    if (p->black_level_offset_present)
        processing.blackLevelOffset = p->black_level_offset;
    if (p->max_sample_value_present)
        processing.maxSampleValue = p->max_sample_value;
    return processing;
}

std::optional<Processing::WhiteBalanceStatic>
StaticMxfConverter::toWhiteBalance(const zorvmxf_picture_essence_descriptor_t& picture) {
    // The two sources fill separate members: the processing record gives the data set identifier
    // and the calibration data, the clip record the applied flag. With only one of them in the
    // file, the members of the other keep their defaults.
    const auto* processing = processingOf(picture);
    if (!processing && !picture.clip_subdescriptor)
        return std::nullopt;
    Processing::WhiteBalanceStatic whiteBalance;
    if (const auto* p = processing) {
        // A label left unset (all zero) names no data set: the model's default stands.
        if (!isUnsetUl(UlView(p->colorimetric_data_set_identifier, 16)))
            whiteBalance.colorimetricDataSetIdentifier =
                toColorimetricDataset(p->colorimetric_data_set_identifier);
        // The present flag decides, so calibration data that is present but empty is stored as an
        // empty list and not left out.
        if (p->unit_calibration_data_present)
            whiteBalance.unitCalibrationData = bytesOf(p->unit_calibration_data);
    }
    if (const auto* clip = picture.clip_subdescriptor)
        whiteBalance.whiteBalanceApplied = clip->color_processing.white_balance_applied != 0;
    return whiteBalance;
}

std::optional<Recording::ImageChecksumType>
StaticMxfConverter::toChecksum(const zorvmxf_picture_essence_descriptor_t& picture) {
    // Two different answers are possible for "no checksum": absent when the file does not state a
    // type, and None when it does.
    const auto* clip = picture.clip_subdescriptor;
    if (clip == nullptr || !clip->image_checksum_type_present)
        return std::nullopt;
    // Only the value 1 selects CRC-32C. Any other stated value, such as 0 or 2, reads as None and
    // does not throw.
    return clip->image_checksum_type == 1 ? Recording::ImageChecksumType::Crc32c
                                          : Recording::ImageChecksumType::None;
}

Recording::ProjectRate StaticMxfConverter::toProjectRate(const zorvmxf_timecode_descriptor_t& timecode) {
    // By position: the drop-frame flag, then the rate as text. The rate stays a fraction, so one
    // such as 30000/1001 is not rounded; the rounded base is kept separately by toGenericMetadata.
    return {timecode.drop_frame != 0, rationalToString(timecode.rate)};
}

// The record's label picks the generation, and at most one of the two parts is filled. With a
// label that matches neither, both stay unset but the two applied flags are still reported.
Processing::Texture StaticMxfConverter::toTexture(const zorvmxf_texture_processing_subdescriptor_t& texture) {
    Processing::Texture out;
    out.textureApplied = texture.texture_applied != 0;
    out.temporalProcessingApplied = texture.temporal_processing_applied != 0;
    if (matchesKey(texture.subdescriptor_ul, zorvmxf_key_texture_gen1_processing_subdescriptor))
        out.textureGen1 = toTextureGen1(texture);
    else if (matchesKey(texture.subdescriptor_ul, zorvmxf_key_texture_gen2_processing_subdescriptor))
        out.textureGen2 = toTextureGen2(texture);
    return out;
}

std::optional<Recording::Audio>
StaticMxfConverter::toAudio(std::span<const zorvmxf_aes3_sound_essence_descriptor_t> sounds) {
    // This check must come before front() below, which is undefined on an empty span.
    if (sounds.empty())
        return std::nullopt;
    // The first record speaks for all channels: bit depth and sample rate come from it alone, and
    // differing values in later records are not noticed. The channel count is the number of
    // records, so two records at 48000/1 give 2 channels at 48000. The division is an integer one
    // and drops any fraction.
    const auto& first = sounds.front();
    Recording::Audio audio;
    audio.audioBitDepth = first.quantization_bits;
    audio.audioChannels = static_cast<std::int64_t>(sounds.size());
    audio.audioCodec = "AES3";
    // An unfinished or damaged file may hold a zero denominator: no rate rather than a division by zero.
    audio.audioSampleRate = first.sample_rate.den == 0 ? 0
                                                       : static_cast<std::int64_t>(first.sample_rate.num) /
                                                             static_cast<std::int64_t>(first.sample_rate.den);
    return audio;
}

Mxf::GenericMetadata
StaticMxfConverter::toGenericMetadata(const zorvmxf_picture_essence_descriptor_t& picture,
                                      const zorvmxf_timecode_descriptor_t& timecode,
                                      std::span<const zorvmxf_identification_t> identifications,
                                      std::span<const zorvmxf_aes3_sound_essence_descriptor_t> sounds) {
    // Starts empty, so the lists below hold this file's entries only.
    Mxf::GenericMetadata gm;
    gm.nativePictureEssenceDescriptor = toNativePicture(picture);
    if (const auto* clip = picture.clip_subdescriptor) {
        const auto& cp = clip->color_processing;
        // The count is checked here again because this function is public and can be called
        // without toColor having run.
        const std::size_t luts = checkedCount(cp.lut3d_count, std::size(cp.lut_3ds), "3D LUT");
        for (std::size_t i = 0; i < luts; ++i) {
            // LUTs without an identifier are skipped, so positions here need not match those in
            // the colour set's list. With three LUTs of which the first and third have
            // identifiers, this list has two entries and the third LUT is at index 1. Match them
            // by identifier, not by index.
            if (cp.lut_3ds[i].identifier_present)
                gm.nativeLutThreeDList.push_back(
                    {toUlString(cp.lut_3ds[i].data_layout), utf16ToString(cp.lut_3ds[i].identifier)});
        }
    }
    // The record is always there; an unset label (all zero) says the file has no such sub-descriptor.
    if (const auto* p = picture.image_essence_processing_subdescriptor;
        p && !isUnsetUl(UlView(p->subdescriptor_ul, 16)))
        gm.nativePictureEssenceProcessingSubdescriptor = Mxf::NativePictureEssenceProcessingSubdescriptor{
            itemNameOf(p->subdescriptor_ul, "subdescriptor_ul")};
    // The timecode's rounded base is kept here because toProjectRate carries only the rate and the
    // drop-frame flag.
    gm.nativeTimecodeDescriptor.roundedTimecodeBase = timecode.rounded_timecode_base;
    // One entry per sound record, in the file's order. An unknown label in any of them throws and
    // ends the whole conversion.
    for (const auto& sound : sounds)
        gm.nativeSoundEssenceDescriptorList.push_back(toNativeSound(sound));
    for (const auto& identification : identifications)
        gm.nativeIdentificationList.push_back(toNativeIdentification(identification));
    return gm;
}

} // namespace QorLib
