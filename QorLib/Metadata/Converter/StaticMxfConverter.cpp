// Static metadata to the MXF library's header records: picture descriptor and sub-descriptors,
// timecode, AES3 sound and identification records.
#include "Metadata/Converter/StaticMxfConverter.h"

#include "Metadata/EnumText.h"
#include "Result.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace QorLib {

namespace {

// Capacities of the library's records.
constexpr std::size_t kMaxIdentifications = 10;
// The loops further down index the records' fixed arrays up to these numbers, so each must not
// exceed the length of its array in the library's header. A larger value would let refuseBeyond
// pass a count that then writes past the end.
constexpr std::size_t kMaxParameterTables = 16;
constexpr std::size_t kMaxLuts = 8;
constexpr std::size_t kMaxTbccDataSets = 16;
// Bounds the forward filter map. The inverse map is held to the forward map's actual length
// instead, see setTbcc.
constexpr std::size_t kMaxTbccMapLength = 16;

// Bytewise zeroing suits plain C structs, so T must have no constructors or owning members. The
// converters rely on the result: zero present flags mean absent, zero counts mean empty, and null
// block pointers let a deleter run on a half-filled record.
template <typename T> void clear(T& record) {
    std::memset(&record, 0, sizeof record);
}

// The array reference makes the compiler refuse a destination that isn't 16 bytes long. The key is
// dereferenced without a test, so the lookup that supplies it has to return a non-null pointer.
void copyUl(std::uint8_t (&out)[16], const zorvmxf_match_key_t* key) {
    std::memcpy(out, key->ul, 16);
}

// A label kept as the library's item name.
void labelFromItemName(std::uint8_t (&out)[16], const std::string& name, const char* field) {
    // The library looks the name up and writes the 16 bytes itself. A name it doesn't accept ends
    // the whole conversion with the field's name in the message, so callers with an optional name
    // test it for empty first.
    if (zorvmxf_ul_from_item_name_get(out, name.c_str()) != ZORVMXF_OK)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Invalid value '" << name << "' for " << field << ".");
}

// The block owns a copy of the bytes; the record's deleter frees it.
void copyBlock(zorvmxf_data_block_t& block, const std::vector<std::uint8_t>& bytes) {
    // The old pointer is overwritten, not freed, so a block may be filled once per record. Setting
    // null and zero before the allocation also means that a failing new leaves a block the deleter
    // can handle.
    block.data = nullptr;
    block.length = 0;
    // An empty vector gives a null pointer with length 0, not a zero-length allocation. The
    // record's present flag, where it has one, is the caller's job.
    if (bytes.empty())
        return;
    // Must stay an array new, because the deleters release the bytes with delete[].
    block.data = new std::uint8_t[bytes.size()];
    std::memcpy(block.data, bytes.data(), bytes.size());
    block.length = static_cast<std::uint32_t>(bytes.size());
}

// Has to run before the loop that fills a fixed array, since the copies themselves check nothing.
// A count equal to the capacity passes: with 16 tables allowed, 16 are written and 17 throw.
void refuseBeyond(std::size_t count, std::size_t capacity, const char* what) {
    if (count > capacity)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Too many " << what << " in static metadata (" << count
                                                           << ", at most " << capacity << ").");
}

// Writes an optional item as the library's pair of flag and value. An unset optional touches
// neither, so the record must have been cleared beforehand.
template <typename T, typename V>
void setOptional(std::uint8_t& present, T& member, const std::optional<V>& value) {
    // Tests whether there is a value, not what it is: an optional holding 0 or false still sets
    // the flag to 1 and writes the zero.
    if (value) {
        present = 1;
        member = static_cast<T>(*value);
    }
}

void copyColorLabels(const MxfColorSpace& labels, std::uint8_t (&primaries)[16],
                     std::uint8_t (&transfer)[16]) {
    std::memcpy(primaries, labels.colorPrimaries.ul, 16);
    std::memcpy(transfer, labels.transferCharacteristic.ul, 16);
}

// An unset colour keeps the record's zero labels.
void setColorLabels(const Processing::ColorSpace& space, std::uint8_t (&primaries)[16],
                    std::uint8_t (&transfer)[16]) {
    // Returning here keeps an unset colour away from the label lookup, which is meant for a colour
    // that has been chosen.
    if (isUnsetColorSpace(space))
        return;
    copyColorLabels(toMxfColorSpace(space.primaries, space.whitePoint, space.transferCurve), primaries,
                    transfer);
}

void setColorEncoding(zorvmxf_color_encoding_t& out, const Processing::ColorSpace& space) {
    setColorLabels(space, out.primaries_and_white_point, out.transfer_function);
}

// An unset label leaves the destination as it was, which is zero in a cleared record. Where the
// item has a present flag, the caller sets it, as setCoded does.
void copyLabel(std::uint8_t (&out)[16], const std::optional<Mxf::RawColorLabels::Label>& label) {
    if (label)
        std::memcpy(out, label->data(), 16);
}

// The model's colour where it has labels for it (a render's colour replaces the file's); otherwise the labels
// the file had, as they were (another writer's colour the model has no labels for); otherwise its colour
// through setColorLabels.
void setPictureColor(zorvmxf_picture_essence_descriptor_t& out,
                     const Mxf::NativePictureEssenceDescriptor& np) {
    const Mxf::RawColorLabels& raw = np.rawColorLabels;
    if (np.colorSpace) {
        const auto& space = *np.colorSpace;
        // The lookup may come back empty, and that is what lets the labels read from the file take
        // over below. Primaries and transfer characteristic are replaced together, so a render's
        // colour isn't mixed with a leftover label of the source.
        if (const auto labels = findMxfColorSpace(space.primaries, space.whitePoint, space.transferCurve)) {
            copyColorLabels(*labels, out.color_primaries, out.transfer_characteristic);
            return;
        }
        // Both raw labels must be missing before the model's colour is used. If the file had
        // primaries but no transfer characteristic, the code goes on to the copies below: the
        // primaries are kept and the transfer label stays zero.
        if (!raw.colorPrimaries && !raw.transferCharacteristic) {
            setColorLabels(space, out.color_primaries, out.transfer_characteristic);
            return;
        }
    }
    // Reached without a model colour, or with one that has no labels while the file had at least
    // one. With neither source the record keeps zero labels.
    copyLabel(out.color_primaries, raw.colorPrimaries);
    copyLabel(out.transfer_characteristic, raw.transferCharacteristic);
}

// Items the file didn't carry keep a zero flag, so a copy of the clip doesn't gain MPEG properties
// its source lacked.
void setMpeg(zorvmxf_picture_essence_descriptor_t& out, const Mxf::PictureEssenceDescriptorMpeg& mpeg) {
    setOptional(out.active_format_descriptor_present, out.active_format_descriptor,
                mpeg.activeFormatDescriptor);
    setOptional(out.image_alignment_offset_present, out.image_alignment_offset, mpeg.imageAlignmentOffset);
    setOptional(out.field_dominance_present, out.field_dominance, mpeg.fieldDominance);
    setOptional(out.color_siting_present, out.color_siting, mpeg.colorSiting);
    setOptional(out.reversed_byte_order_present, out.reversed_byte_order, mpeg.reversedByteOrder);
    setOptional(out.padding_bits_present, out.padding_bits, mpeg.paddingBits);
    setOptional(out.black_ref_level_present, out.black_ref_level, mpeg.blackRefLevel);
    setOptional(out.white_ref_level_present, out.white_ref_level, mpeg.whiteRefLevel);
    setOptional(out.color_range_present, out.color_range, mpeg.colorRange);
    setOptional(out.single_sequence_present, out.single_sequence, mpeg.singleMpegSequenceFlag);
    setOptional(out.constant_b_frames_present, out.constant_b_frames, mpeg.constantBFrameFlag);
    setOptional(out.coded_content_type_present, out.coded_content_type, mpeg.codedContentType);
    setOptional(out.low_delay_present, out.low_delay, mpeg.lowDelayFlag);
    setOptional(out.closed_gop_present, out.closed_gop, mpeg.closedGopFlag);
    setOptional(out.identical_gop_present, out.identical_gop, mpeg.identicalGopFlag);
    setOptional(out.max_gop_present, out.max_gop, mpeg.maximumGop);
    setOptional(out.b_picture_count_present, out.b_picture_count, mpeg.bPictureCount);
    setOptional(out.bit_rate_present, out.bit_rate, mpeg.bitRate);
    setOptional(out.profile_and_level_present, out.profile_and_level, mpeg.profileAndLevel);
}

void setCoded(zorvmxf_picture_essence_descriptor_t& out, const Mxf::PictureEssenceDescriptorCoded& coded,
              const Mxf::RawColorLabels& raw) {
    out.signal_standard = coded.signalStandard;
    out.horizontal_subsampling = coded.horizontalSubsampling;
    out.vertical_subsampling = coded.verticalSubsampling;
    setOptional(out.alpha_sample_depth_present, out.alpha_sample_depth, coded.alphaSampleDepth);
    // The model's equations win over the raw label, as with the picture colour. The flag is set by
    // hand in both branches because copyUl and copyLabel write just the 16 bytes. With neither
    // source the flag stays 0.
    if (coded.codingEquations) {
        out.coding_equations_present = 1;
        copyUl(out.coding_equations, toCodingEquationsUl(*coded.codingEquations));
    } else if (raw.codingEquations) {
        out.coding_equations_present = 1;
        copyLabel(out.coding_equations, raw.codingEquations);
    }
    if (coded.mpeg)
        setMpeg(out, *coded.mpeg);
}

// Takes the file-level items from the native descriptor. Empty strings are skipped, which leaves
// zeros in the record, while a non-empty name unknown to the library makes the conversion fail.
void setNativeFile(zorvmxf_picture_essence_descriptor_t& out, const Mxf::NativePictureEssenceDescriptor& np) {
    if (!np.file.descriptorUl.empty())
        labelFromItemName(out.descriptor_ul, np.file.descriptorUl, "descriptorUl");
    out.linked_track_id = np.file.linkedTrackId;
    if (!np.file.essenceContainer.empty())
        labelFromItemName(out.essence_container, np.file.essenceContainer, "essenceContainer");
    if (!np.file.sampleRate.empty())
        out.sample_rate = stringToZorvmxfRational(np.file.sampleRate);
}

void setNativePicture(zorvmxf_picture_essence_descriptor_t& out,
                      const Mxf::NativePictureEssenceDescriptor& np) {
    // Unlike setOptional, these four offsets treat 0 as absent: a stored value of 0 leaves the
    // flag at 0, a value of 4 sets the flag and writes 4. An explicit zero therefore can't be told
    // from a missing item in the written record.
    if (np.storedF2Offset && *np.storedF2Offset != 0) {
        out.stored_f2_offset_present = 1;
        out.stored_f2_offset = *np.storedF2Offset;
    }
    if (np.displayF2Offset && *np.displayF2Offset != 0) {
        out.display_f2_offset_present = 1;
        out.display_f2_offset = *np.displayF2Offset;
    }
    if (np.imageStartOffset && *np.imageStartOffset != 0) {
        out.image_start_offset_present = 1;
        out.image_start_offset = *np.imageStartOffset;
    }
    if (np.imageEndOffset && *np.imageEndOffset != 0) {
        out.image_end_offset_present = 1;
        out.image_end_offset = *np.imageEndOffset;
    }
    setPictureColor(out, np);
    out.video_line_map[0] = np.videoLineMap[0];
    out.video_line_map[1] = np.videoLineMap[1];
    out.component_depth = np.componentDepth;
    // The enumerator's number goes into the record unchanged, so the values of
    // PictureEssenceDescriptorType have to agree with the library's picture types. Renumbering the
    // enum would change what is written.
    out.picture_type = static_cast<std::uint32_t>(fromString<Mxf::PictureEssenceDescriptorType>(np.type));
    if (np.coded)
        setCoded(out, *np.coded, np.rawColorLabels);
}

// Maps the model to the library's key. The fallback is returned for a value that matches none of
// the cases, so a newly added enumerator needs its own case here or it silently takes the caller's
// default.
const zorvmxf_match_key_t* imageProcessingModelKey(Processing::ImageProcessingModel model,
                                                   const zorvmxf_match_key_t* fallback) {
    switch (model) {
    case Processing::ImageProcessingModel::ImageProcessingGen1:
        return &zorvmxf_key_image_processing_generation_1;
    case Processing::ImageProcessingModel::ImageProcessingGen2:
        return &zorvmxf_key_image_processing_generation_2;
    case Processing::ImageProcessingModel::ImageProcessingGen3:
        return &zorvmxf_key_image_processing_generation_3;
    }
    return fallback;
}

// Relies on a cleared record. If a string conversion or an allocation throws midway, the count is
// still 0, but the deleter walks the whole array and so frees the blocks copied so far.
void setParameterTables(zorvmxf_image_processing_model_parameters_tables_t& out,
                        const std::vector<Processing::ImageProcessingModelParametersTable>& tables) {
    refuseBeyond(tables.size(), kMaxParameterTables, "image processing model parameter tables");
    for (std::size_t i = 0; i < tables.size(); ++i) {
        auto& table = out.tables[i];
        table.name = stringToUtf16(tables[i].imageProcessingModelParametersName);
        table.version = stringToUtf16(tables[i].imageProcessingModelParametersVersion);
        copyBlock(table.data, tables[i].imageProcessingModelParametersData);
    }
    // Set after the loop, once the entries it counts are complete.
    out.count = static_cast<std::uint32_t>(tables.size());
}

void setLut(zorvmxf_3d_lut_t& out, const Processing::The3DLut& lut,
            const std::optional<Mxf::GenericMetadata>& gm) {
    out.scaling_factor = static_cast<std::uint32_t>(lut.lut3DScalingFactor);
    out.normalization_gain = static_cast<float>(lut.lut3DNormalization.gain);
    out.normalization_offset = static_cast<float>(lut.lut3DNormalization.offset);
    out.mesh_points_per_channel = static_cast<std::uint16_t>(lut.lut3DMeshPoints);
    copyBlock(out.lut_3d_data, lut.lut3DData);
    // The identifier serves twice: it is written to the record, and below it finds the matching
    // native entry.
    if (lut.lut3DID) {
        out.identifier_present = 1;
        out.identifier = stringToUtf16(*lut.lut3DID);
    }
    setColorEncoding(out.source_color_encoding, lut.lut3DSourceColorSpace);
    setColorEncoding(out.target_color_encoding, lut.lut3DTargetColorSpace);
    // The data layout isn't part of the model's LUT; it is kept in the native list and joined by
    // identifier. A LUT without an identifier, or with one that no native entry has, keeps the
    // zero layout of the cleared record.
    if (gm && lut.lut3DID) {
        // The last native entry with this identifier wins.
        const Mxf::NativeLutThreeD* native = nullptr;
        for (const auto& entry : gm->nativeLutThreeDList) {
            if (entry.lutThreeDIdentifier == *lut.lut3DID)
                native = &entry;
        }
        if (native)
            toUl(native->lut3dDataLayout, out.data_layout);
    }
}

void setTbcc(zorvmxf_color_processing_t& out, const Processing::Tbcc& tbcc) {
    // Both forward sizes are checked before the first copy, because the loop and std::copy below
    // write into fixed arrays without a bound of their own.
    refuseBeyond(tbcc.tbccForwardDataSets.size(), kMaxTbccDataSets, "forward colour correction data sets");
    refuseBeyond(tbcc.tbccForwardFilterMap.size(), kMaxTbccMapLength,
                 "forward colour correction map entries");
    for (std::size_t i = 0; i < tbcc.tbccForwardDataSets.size(); ++i)
        copyBlock(out.forward_tbcc.data[i], tbcc.tbccForwardDataSets[i]);
    // This count covers the data sets. The map's length is a separate number, kept in
    // nd_filter_count, and the two may differ: several filters can have entries while fewer sets
    // are stored.
    out.forward_tbcc.count = static_cast<std::uint32_t>(tbcc.tbccForwardDataSets.size());
    std::copy(tbcc.tbccForwardFilterMap.begin(), tbcc.tbccForwardFilterMap.end(), out.forward_tbcc.map);
    // Both maps are written with the forward map's length.
    out.nd_filter_count = static_cast<std::uint32_t>(tbcc.tbccForwardFilterMap.size());
    // The inverse correction needs both its sets and its map. If one is missing the other is
    // dropped, and the inverse part stays zero with a count of 0.
    if (!tbcc.tbccInverseDataSets || !tbcc.tbccInverseFilterMap)
        return;
    const auto& sets = *tbcc.tbccInverseDataSets;
    const auto& map = *tbcc.tbccInverseFilterMap;
    refuseBeyond(sets.size(), kMaxTbccDataSets, "inverse colour correction data sets");
    // The limit is the forward map's length, since nd_filter_count is the one length written for
    // both maps. With 5 forward entries, 6 inverse entries throw, while 3 are accepted and the
    // last two places stay zero. The forward check against 16 thereby bounds this copy as well.
    refuseBeyond(map.size(), tbcc.tbccForwardFilterMap.size(), "inverse colour correction map entries");
    for (std::size_t i = 0; i < sets.size(); ++i)
        copyBlock(out.inverse_tbcc.data[i], sets[i]);
    out.inverse_tbcc.count = static_cast<std::uint32_t>(sets.size());
    std::copy(map.begin(), map.end(), out.inverse_tbcc.map);
}

} // namespace

// Fills the whole bundle. The picture record comes first because its conversion clears it, which
// would wipe the sub-descriptor pointers if they were set earlier. When a later step throws,
// sub-descriptors already built stay owned by the bundle and are released with it.
void StaticMxfConverter::toMxfEssenceDescriptors(const StaticMetadata& metadata, MxfEssenceDescriptors& out) {
    toPictureEssenceDescriptor(metadata, out.pictureEssenceDescriptor);
    // A sub-descriptor is written only for sets the clip carries, so that the copy of a clip without them
    // reads back without them too.
    const auto& size = metadata.imageSize;
    // These are the sets toClipSubdescriptor reads, and the checksum type counts too because its
    // field lives in that record. A new source read there must be added to this condition, or a
    // clip that carries nothing else would lose it.
    if (metadata.sensorDevice || metadata.sensorState || metadata.color || metadata.whiteBalance ||
        metadata.checksumStatic.checksumType == Recording::ImageChecksumType::Crc32c)
        out.clipSubdescriptor = toClipSubdescriptor(metadata);
    // Overlaps with the condition above on purpose of content: sensor and white balance data are
    // split over both records. A clip that has just a codec version gets this record but no clip
    // sub-descriptor.
    if (metadata.processing || metadata.whiteBalance || metadata.sensorDevice || metadata.sensorState ||
        size.baseImageStoredSize || size.baseImageSampledSize || metadata.clipInfo.videoCodecVersion)
        out.pictureEssenceProcessingSubdescriptor = toProcessingSubdescriptor(metadata);
    if (metadata.texture)
        out.textureProcessingSubdescriptor = toTextureProcessingSubDescriptor(metadata);
    // The picture record borrows these pointers and the bundle keeps ownership. They are taken
    // after the owners have been assigned; an owner that holds nothing yields null, which marks
    // the sub-descriptor as absent. Replacing an owner later would leave its pointer here
    // dangling.
    out.pictureEssenceDescriptor.image_essence_processing_subdescriptor =
        out.pictureEssenceProcessingSubdescriptor.get();
    out.pictureEssenceDescriptor.texture_processing_subdescriptor = out.textureProcessingSubdescriptor.get();
    out.pictureEssenceDescriptor.clip_subdescriptor = out.clipSubdescriptor.get();
    out.soundEssenceDescriptors = toSoundEssenceDescriptors(metadata);
    toTimecodeSubDescriptor(metadata, out.timecodeDescriptor);
    out.identifications = toZorvmxfIdentificationSets(metadata);
}

void StaticMxfConverter::toPictureEssenceDescriptor(const StaticMetadata& metadata,
                                                    zorvmxf_picture_essence_descriptor_t& out) {
    // Must come before everything else, as the helpers called below skip absent items and count on
    // zeros being there already.
    clear(out);
    const auto& size = metadata.imageSize;
    // The native part is handled in two steps around the sizes. The steps write different fields,
    // and without MXF metadata both are skipped, leaving the colour labels, depth and picture type
    // at zero.
    if (metadata.mxfMetadata)
        setNativeFile(out, metadata.mxfMetadata->nativePictureEssenceDescriptor);
    if (size.frameLayout)
        out.frame_layout = toFrameLayoutValue(*size.frameLayout);
    out.stored_height = static_cast<std::uint32_t>(size.storedSize.height);
    out.stored_width = static_cast<std::uint32_t>(size.storedSize.width);
    out.sampled_width = static_cast<std::uint32_t>(size.sampledRect.width);
    out.sampled_height = static_cast<std::uint32_t>(size.sampledRect.height);
    // Offsets are cast to signed and sizes to unsigned: an offset may be negative, as when a
    // rectangle starts above or left of its reference.
    out.sampled_x_offset = static_cast<std::int32_t>(size.sampledRect.left);
    out.sampled_y_offset = static_cast<std::int32_t>(size.sampledRect.top);
    out.display_height = static_cast<std::uint32_t>(size.displayRect.height);
    out.display_width = static_cast<std::uint32_t>(size.displayRect.width);
    out.display_x_offset = static_cast<std::int32_t>(size.displayRect.left);
    out.display_y_offset = static_cast<std::int32_t>(size.displayRect.top);
    out.aspect_ratio = stringToZorvmxfRational(size.displayRect.aspectRatio);
    copyUl(out.picture_essence_coding,
           toPictureEssenceCodingUl(metadata.clipInfo.videoCodec,
                                    metadata.clipInfo.zorvRawPictureEssenceCoding));
    if (metadata.mxfMetadata)
        setNativePicture(out, metadata.mxfMetadata->nativePictureEssenceDescriptor);
}

Mxf::ProcessingSubdescriptorPtr
StaticMxfConverter::toProcessingSubdescriptor(const StaticMetadata& metadata) {
    // The owner takes the record before it is filled, so a throw from a label or string conversion
    // below runs the deleter. Plain new leaves the struct's contents undefined, hence clear must
    // follow before a step that can throw; otherwise the deleter would free random pointers.
    Mxf::ProcessingSubdescriptorPtr holder(new zorvmxf_picture_essence_processing_subdescriptor_t);
    auto& out = *holder;
    clear(out);
    const auto& gm = metadata.mxfMetadata;
    if (gm && gm->nativePictureEssenceProcessingSubdescriptor)
        labelFromItemName(out.subdescriptor_ul,
                          gm->nativePictureEssenceProcessingSubdescriptor->subdescriptorUl,
                          "subdescriptorUl");
    // The items the file requires take the record's defaults where their set is absent.
    const auto& device = orEmpty(metadata.sensorDevice);
    out.cfa_layout_present = 1;
    copyUl(out.cfa_layout, toColorFilterArrayLayoutUl(device.colorFilterArrayLayout));
    const auto& whiteBalance = orEmpty(metadata.whiteBalance);
    copyUl(out.colorimetric_data_set_identifier,
           toColorimetricDatasetUl(whiteBalance.colorimetricDataSetIdentifier));
    // Tested directly instead of through orEmpty, so that a clip without sensor state leaves both
    // flags at 0. A vertical reversal becomes the record's flip, a horizontal one its flop.
    if (metadata.sensorState) {
        const auto& reversal = metadata.sensorState->imageReversal;
        setOptional(out.flip_present, out.flip, reversal.vertical);
        setOptional(out.flop_present, out.flop, reversal.horizontal);
    }
    if (!whiteBalance.unitCalibrationData.empty()) {
        out.unit_calibration_data_present = 1;
        copyBlock(out.unit_calibration_data, whiteBalance.unitCalibrationData);
    }
    const auto& processing = orEmpty(metadata.processing);
    // Decides for a model that imageProcessingModelKey doesn't recognise: unit calibration data
    // present means generation 3, none means generation 2. A recognised model keeps its own key
    // whether or not there is calibration data.
    const zorvmxf_match_key_t* byCalibration = whiteBalance.unitCalibrationData.empty()
                                                   ? &zorvmxf_key_image_processing_generation_2
                                                   : &zorvmxf_key_image_processing_generation_3;
    copyUl(out.image_processing_model,
           imageProcessingModelKey(processing.imageProcessingModel, byCalibration));
    if (processing.imageProcessingVersion) {
        out.image_processing_version_present = 1;
        out.image_processing_version = stringToUtf16(*processing.imageProcessingVersion);
    }
    if (processing.minimumRequiredImageProcessingVersion) {
        out.minimum_required_image_processing_version_present = 1;
        out.minimum_required_image_processing_version =
            stringToUtf16(*processing.minimumRequiredImageProcessingVersion);
    }
    if (processing.imageProcessingModelParameterTables)
        setParameterTables(out.model_parameter_tables, *processing.imageProcessingModelParameterTables);
    setOptional(out.black_level_offset_present, out.black_level_offset, processing.blackLevelOffset);
    setOptional(out.max_sample_value_present, out.max_sample_value, processing.maxSampleValue);
    // Height and width have separate flags in the record but come from one optional in the model,
    // so they are set together. The sampled rectangle below does the same with four flags.
    if (const auto& stored = metadata.imageSize.baseImageStoredSize) {
        out.base_image_stored_height_present = out.base_image_stored_width_present = 1;
        out.base_image_stored_height = static_cast<std::uint32_t>(stored->height);
        out.base_image_stored_width = static_cast<std::uint32_t>(stored->width);
    }
    if (const auto& sampled = metadata.imageSize.baseImageSampledSize) {
        out.base_image_sampled_height_present = out.base_image_sampled_width_present = 1;
        out.base_image_sampled_x_offset_present = out.base_image_sampled_y_offset_present = 1;
        out.base_image_sampled_height = static_cast<std::uint32_t>(sampled->height);
        out.base_image_sampled_width = static_cast<std::uint32_t>(sampled->width);
        out.base_image_sampled_x_offset = static_cast<std::uint32_t>(sampled->left);
        out.base_image_sampled_y_offset = static_cast<std::uint32_t>(sampled->top);
    }
    if (metadata.clipInfo.videoCodecVersion) {
        out.video_codec_version_present = 1;
        out.video_codec_version = stringToUtf16(*metadata.clipInfo.videoCodecVersion);
    }
    return holder;
}

Mxf::TextureSubdescriptorPtr
StaticMxfConverter::toTextureProcessingSubDescriptor(const StaticMetadata& metadata) {
    // Owned from the start for the same reason as in toProcessingSubdescriptor. Here clear matters
    // for the key as well: the deleter compares it to decide whether there is texture data to
    // free, so it can't be left undefined.
    Mxf::TextureSubdescriptorPtr holder(new zorvmxf_texture_processing_subdescriptor_t);
    auto& out = *holder;
    clear(out);
    const auto& texture = orEmpty(metadata.texture);
    out.texture_applied = texture.textureApplied;
    out.temporal_processing_applied = texture.temporalProcessingApplied;
    // This flag comes from the sensor state, not from the texture set, and is false for a clip
    // without sensor state.
    out.burst_noise_reduction_applied = metadata.sensorState && metadata.sensorState->burstDenoise;
    // One generation at most is written, because both parts use the same storage and a second
    // write would overwrite the first. Generation 1 wins if the model has both. With neither, the
    // key stays zero and the record carries just the applied flags.
    if (texture.textureGen1) {
        const auto& gen1 = *texture.textureGen1;
        copyUl(out.subdescriptor_ul, &zorvmxf_key_texture_gen1_processing_subdescriptor);
        out.gen1.noise_reduction_mode =
            toNoiseReductionModeValue(gen1.textureGen1NoiseReduction.noiseReductionMode);
        setOptional(out.gen1.noise_reduction_strength_present, out.gen1.noise_reduction_strength,
                    gen1.textureGen1NoiseReduction.noiseReductionStrength);
        out.gen1.image_sharpness = static_cast<float>(gen1.textureGen1Sharpening.textureGen1Sharpness);
        out.gen1.image_detail = static_cast<float>(gen1.textureGen1Sharpening.textureGen1Detail);
    } else if (texture.textureGen2) {
        const auto& gen2 = *texture.textureGen2;
        // The key goes first: it tells the deleter that the record holds generation 2 data.
        copyUl(out.subdescriptor_ul, &zorvmxf_key_texture_gen2_processing_subdescriptor);
        copyBlock(out.gen2.texture_data, gen2.textureGen2Data);
        if (gen2.textureGen2Filename) {
            out.gen2.texture_file_name_present = 1;
            out.gen2.texture_file_name = stringToUtf16(*gen2.textureGen2Filename);
        }
    }
    return holder;
}

Mxf::ClipSubdescriptorPtr StaticMxfConverter::toClipSubdescriptor(const StaticMetadata& metadata) {
    // Same pattern as the other sub-descriptors: own, clear, then fill, so that a failure at a
    // late step such as a LUT still frees the pixel mask copied earlier.
    Mxf::ClipSubdescriptorPtr holder(new zorvmxf_clip_subdescriptor_t);
    auto& out = *holder;
    clear(out);
    auto& sensor = out.sensor_characteristics;
    // Sets the clip lacks are read through empty defaults, since one present set is enough for
    // this record to be built. A clip with just a colour set therefore gets default sensor values.
    const auto& device = orEmpty(metadata.sensorDevice);
    const auto& state = orEmpty(metadata.sensorState);
    sensor.sensor_name = stringToUtf16(device.sensorName);
    sensor.pixel_pitch = static_cast<float>(device.sensorPixelPitch);
    sensor.dimensions.width = static_cast<float>(device.sensorDimensions.width);
    sensor.dimensions.height = static_cast<float>(device.sensorDimensions.height);
    sensor.acquisition_rectangle.top_offset = static_cast<std::uint16_t>(state.acquisitionRect.top);
    sensor.acquisition_rectangle.left_offset = static_cast<std::uint16_t>(state.acquisitionRect.left);
    sensor.acquisition_rectangle.width = static_cast<std::uint16_t>(state.acquisitionRect.width);
    sensor.acquisition_rectangle.height = static_cast<std::uint16_t>(state.acquisitionRect.height);
    if (state.userPixelMasking) {
        // Active state and data are independent: a mask can be marked active while its data is
        // empty, and then the data's present flag stays 0 and no block is allocated.
        sensor.sensor_user_pixel_mask_active = state.userPixelMasking->userPixelMaskActive;
        if (!state.userPixelMasking->userPixelMaskData.empty()) {
            sensor.sensor_user_pixel_mask_data_present = 1;
            copyBlock(sensor.sensor_user_pixel_mask_data, state.userPixelMasking->userPixelMaskData);
        }
    }

    auto& color = out.color_processing;
    const auto& model = orEmpty(metadata.color);
    color.white_balance_applied = metadata.whiteBalance && metadata.whiteBalance->whiteBalanceApplied;
    const auto& scene = model.sceneColorEncoding;
    // The scene encoding is stored as three separate members, so a ColorSpace is put together for
    // the helper. The order is primaries, white point, transfer curve; an unset result leaves zero
    // labels.
    setColorEncoding(color.scene_color_encoding,
                     {scene.sceneColorEncodingPrimaries, scene.sceneColorEncodingWhitePoint,
                      scene.sceneColorEncodingTransferCurve});
    color.color_look_applied = model.lookApplied;
    color.look_modified = model.lookInfo.lookModified;
    const auto setRgb = [](float(&out)[3], const Processing::Rgb& rgb) {
        out[0] = static_cast<float>(rgb.r);
        out[1] = static_cast<float>(rgb.g);
        out[2] = static_cast<float>(rgb.b);
    };
    setRgb(color.cdl_slope, model.cdl.cdlSlope);
    setRgb(color.cdl_offset, model.cdl.cdlOffset);
    setRgb(color.cdl_power, model.cdl.cdlPower);
    color.cdl_saturation = static_cast<float>(model.cdl.cdlSaturation);
    setOptional(color.look_intensity_present, color.look_intensity, model.lookInfo.lookIntensity);
    if (model.lookInfo.lookFilename) {
        color.look_file_name_present = 1;
        color.look_file_name = stringToUtf16(*model.lookInfo.lookFilename);
    }
    if (model.lookInfo.lookNote) {
        color.look_note_present = 1;
        color.look_note = stringToUtf16(*model.lookInfo.lookNote);
    }
    if (model.videoRenderingVersion) {
        color.video_rendering_version_present = 1;
        color.video_rendering_version = stringToUtf16(*model.videoRenderingVersion);
    }
    // Checked before setLut runs, because each LUT is written straight into its slot of the fixed
    // array: 8 fit, a ninth throws.
    refuseBeyond(model.lut3D.size(), kMaxLuts, "3D LUTs");
    for (std::size_t i = 0; i < model.lut3D.size(); ++i)
        setLut(color.lut_3ds[i], model.lut3D[i], metadata.mxfMetadata);
    color.lut3d_count = static_cast<std::uint32_t>(model.lut3D.size());
    if (model.tbcc)
        setTbcc(color, *model.tbcc);

    // Other checksum types leave the flag at 0. This is the item for which toMxfEssenceDescriptors
    // tests the checksum type when it decides whether to build the record.
    if (metadata.checksumStatic.checksumType == Recording::ImageChecksumType::Crc32c) {
        out.image_checksum_type_present = 1;
        out.image_checksum_type = 1;
    }
    return holder;
}

void StaticMxfConverter::toTimecodeSubDescriptor(const StaticMetadata& metadata,
                                                 zorvmxf_timecode_descriptor_t& out) {
    clear(out);
    out.rate = stringToZorvmxfRational(metadata.projectRate.timebase);
    out.drop_frame = metadata.projectRate.dropframe;
    // The rounded base is taken from the file's native descriptor and isn't derived from the rate.
    // Without MXF metadata it is 0.
    out.rounded_timecode_base =
        metadata.mxfMetadata ? metadata.mxfMetadata->nativeTimecodeDescriptor.roundedTimecodeBase : 0;
}

std::vector<zorvmxf_aes3_sound_essence_descriptor_t>
StaticMxfConverter::toSoundEssenceDescriptors(const StaticMetadata& metadata) {
    std::vector<zorvmxf_aes3_sound_essence_descriptor_t> records;
    const auto& audio = metadata.audio;
    // The test for zero or less also guards the cast below: a count of -1 turned into an unsigned
    // size would ask for a huge vector.
    if (!audio || audio->audioChannels <= 0)
        return records;
    const auto* natives =
        metadata.mxfMetadata ? &metadata.mxfMetadata->nativeSoundEssenceDescriptorList : nullptr;
    // One record per channel. The model's channel count decides the size, so surplus native
    // descriptors are ignored.
    records.resize(static_cast<std::size_t>(audio->audioChannels));
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto& out = records[i];
        clear(out);
        // The model's rate as a fraction over 1, for example 48000/1. A native descriptor replaces
        // it below, while the bit depth comes from the model in both branches.
        out.sample_rate = {static_cast<std::int32_t>(audio->audioSampleRate), 1};
        out.quantization_bits = static_cast<std::uint32_t>(audio->audioBitDepth);
        // Natives are matched to channels by position and may be fewer. With 4 channels and 2
        // natives, the first two records take the file's values and the last two are calculated,
        // with their labels and track number left at zero.
        if (natives && i < natives->size()) {
            const auto& native = (*natives)[i];
            labelFromItemName(out.descriptor_ul, native.file.descriptorUl, "descriptorUl");
            labelFromItemName(out.essence_container, native.file.essenceContainer, "essenceContainer");
            out.linked_track_id = native.file.linkedTrackId;
            out.sample_rate = stringToZorvmxfRational(native.file.sampleRate);
            out.locked_unlocked = native.lockedUnlocked;
            out.audio_ref_level = native.audioRefLevel;
            out.block_align = native.blockAlign;
            out.average_bytes_per_second = native.averageBytesPerSecond;
            out.channel_status_mode = native.channelStatusMode;
            toFixedChannelStatusData(native.fixedChannelStatusData, out.fixed_channel_status_data);
        } else {
            // Samples take whole bytes, so 20-bit audio takes three a sample and the byte rate follows
            // the block size, not the bit count.
            const std::uint64_t blockAlign = (static_cast<std::uint64_t>(audio->audioBitDepth) + 7) / 8;
            // Adding 7 before the division rounds up: 16 bits give 23 / 8 = 2 bytes, 20 bits give
            // 27 / 8 = 3, 24 bits give 31 / 8 = 3. At 48000 samples a second, 20-bit audio thus
            // needs 144000 bytes, where its bit count alone would suggest 120000.
            out.block_align = static_cast<std::uint16_t>(blockAlign);
            out.average_bytes_per_second =
                static_cast<std::uint32_t>(static_cast<std::uint64_t>(audio->audioSampleRate) * blockAlign);
        }
    }
    return records;
}

zorvmxf_identification_t
StaticMxfConverter::toZorvmxfIdentification(const Mxf::NativeIdentification& identification) {
    zorvmxf_identification_t out;
    // The record is a local with undefined contents, and the two optional versions below are
    // skipped when unset, so their flags must already be 0.
    clear(out);
    toUl(identification.thisGenerationUid, out.this_generation_uid);
    out.company_name = stringToUtf16(identification.companyName);
    out.product_name = stringToUtf16(identification.productName);
    // The numeric version is optional, while the version string further down is written
    // regardless. The two aren't derived from each other here.
    if (identification.applicationVersion) {
        out.product_version_present = 1;
        toVersion(*identification.applicationVersion, out.product_version);
    }
    out.version_string = stringToUtf16(identification.versionString);
    toUl(identification.productUid, out.product_uid);
    if (identification.toolkitVersion) {
        out.toolkit_version_present = 1;
        toVersion(*identification.toolkitVersion, out.toolkit_version);
    }
    // The error code is kept and the field's name is put in front of the message, since a bare
    // timestamp error wouldn't tell which item was at fault. The caller adds the position of the
    // set.
    try {
        stringToZorvmxfTimeStamp(out.modification_date, identification.modificationDate);
    } catch (const ErrorValue& e) {
        QORLIB_THROW(e.errorCode(), "modification date: " << e.msg());
    }
    return out;
}

std::vector<zorvmxf_identification_t>
StaticMxfConverter::toZorvmxfIdentificationSets(const StaticMetadata& metadata) {
    std::vector<zorvmxf_identification_t> records;
    if (!metadata.mxfMetadata)
        return records;
    const auto& list = metadata.mxfMetadata->nativeIdentificationList;
    // Indexed rather than range-based because the error message needs the position, counted from
    // 1. A bad date in the second of three sets reads: The clip's identification 2 of 3,
    // modification date, then the cause. The records converted so far are dropped with the vector.
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            records.push_back(toZorvmxfIdentification(list[i]));
        } catch (const ErrorValue& e) {
            QORLIB_THROW(e.errorCode(),
                         "The clip's identification " << i + 1 << " of " << list.size() << ", " << e.msg());
        }
    }
    return records;
}

void StaticMxfConverter::toIdentificationList(const StaticMetadata& metadata,
                                              zorvmxf_identification_list_t& out) {
    // Done before the checks, so a clip without MXF metadata gives a valid empty list, and a
    // refused one leaves a count of 0 rather than old contents.
    clear(out);
    if (!metadata.mxfMetadata)
        return;
    // The list's array is fixed, unlike the vector that toZorvmxfIdentificationSets returns, so
    // the limit is applied here and before the copy: 10 sets pass, 11 throw.
    if (metadata.mxfMetadata->nativeIdentificationList.size() > kMaxIdentifications)
        QORLIB_THROW(ErrorCode::MXF_ERROR, "Too many MXF identification sets in static metadata.");
    const auto records = toZorvmxfIdentificationSets(metadata);
    std::copy(records.begin(), records.end(), out.identification);
    out.count = static_cast<std::uint32_t>(records.size());
}

} // namespace QorLib
