// Partition packs on reading: the header partition's fields, a flags word per partition, and the essence
// container labels of the partition whose header metadata is read, which choose the keys of the whole file.
#include "ReadState.h"

#include <cstring>

namespace {

constexpr uint64_t kPackFixedLength = 88; // up to and including the container batch header

// The bytes of the last scratch read: [begin, end).
uint8_t* scratch_begin(zorvmxf_file_t* file) {
    // Positions in the scratch buffer are counted from scratch_delta, not from its base address.
    // With a delta of 100 and 400 valid bytes, the readable range runs from byte 100 up to, but
    // not including, byte 500.
    return file->scratch.data + file->read_state->scratch_delta;
}
uint8_t* scratch_end(zorvmxf_file_t* file) {
    return scratch_begin(file) + file->read_state->scratch_valid;
}

// Key check, BER length and bounds of a partition pack at p. value/length describe the pack's value.
int32_t read_pack(zorvmxf_file_t* file, uint8_t* p, const zorvmxf_match_key_t* record, uint8_t** value,
                  uint64_t* length, uint32_t* berSize, bool logFailures) {
    uint8_t* end = scratch_end(file);
    // The key takes 16 bytes and the length at least one, so 17 bytes are the least that allow
    // p[16] to be read below.
    if (p > end || end - p < 17)
        return ZORVMXF_ERR_INVALID;
    int32_t r = zorvmxf_check_key(p, record);
    // Only the flags parser passes logFailures as true, which is why its name is fixed in these
    // messages. The bounds failures return without a log, whoever calls.
    if (r != 0) {
        if (logFailures)
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: zorvmxf_check_key failed.",
                        "zorvmxf_parse_partition_pack_flags");
        return r;
    }
    // The long form of the length keeps the number of following bytes in its low 7 bits: 0x83
    // means four bytes in all, so with only three left the pack is refused. With the top bit
    // clear, the length is the single byte already known to be there.
    uint32_t size = 0;
    // A BER field is at most 9 bytes; make sure they lie in the buffer before decoding.
    if (end - p - 16 < 9 && (p[16] & 0x80) && static_cast<uint64_t>(end - p - 16) < 1u + (p[16] & 0x7f))
        return ZORVMXF_ERR_INVALID;
    // value and berSize are written before the last bounds check, so the outputs mean something to
    // a caller only when the result is 0.
    r = zorvmxf_parse_length(p + 16, length, &size);
    if (r != 0) {
        if (logFailures)
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: zorvmxf_parse_length failed.",
                        "zorvmxf_parse_partition_pack_flags");
        return r;
    }
    *value = p + 16 + size;
    *berSize = size;
    // Every field we read lies in the fixed part; a shorter pack or one beyond the bytes read is malformed.
    if (*length < kPackFixedLength || static_cast<uint64_t>(end - *value) < kPackFixedLength)
        return ZORVMXF_ERR_INVALID;
    // At this point only the fixed 88 bytes are known to lie in the buffer. The declared length
    // may reach beyond it, so code that goes on to the labels has to check their range again.
    return 0;
}

bool read_checks(zorvmxf_file_t* file, const char* fn) {
    if (!file || !file->read_state || !file->scratch.data) {
        ZORVMXF_NULL_ARG(fn);
        return false;
    }
    return true;
}

} // namespace

uint64_t zorv_get_u64_be(const uint8_t* pointer) {
    return zorvmxf_be64(pointer);
}

// The record decides which partition keys are accepted. State fields change only after read_pack
// has succeeded, and the count in the result is 0 on failure.
zr_pack_header_result zorvmxf_parse_partition_pack_header(zorvmxf_file_t* file,
                                                          const zorvmxf_match_key_t* record) {
    if (!read_checks(file, __func__) || !record) {
        if (file && !record)
            ZORVMXF_NULL_ARG(__func__);
        return {-1, 0};
    }
    if (!zr_is_read_file(file, __func__))
        return {-14, 0};
    zorvmxf_read_state* rs = file->read_state;
    uint8_t* p = scratch_begin(file);
    uint8_t* value = nullptr;
    uint64_t length = 0;
    uint32_t ber = 0;
    const int32_t r = read_pack(file, p, record, &value, &length, &ber, false);
    if (r != 0)
        return {r, 0};
    // The status is the key's byte 14 and does not appear in the value, so it is taken from p. The
    // other fields sit at fixed big-endian offsets of the value: KAG at 4, header byte count at
    // 32, index byte count at 40.
    rs->header_status = p[14];
    rs->kag = zorvmxf_be32(value + 4);
    rs->header_byte_count = zorvmxf_be64(value + 32);
    rs->index_byte_count = zorvmxf_be64(value + 40);
    return {0, rs->header_byte_count};
}

// Works on a pack at *position instead of the scratch start. The pointer has to lie within the
// last scratch read, because bounds are measured to the end of those bytes. It is not advanced,
// and *flags is written only on success.
int zorvmxf_parse_partition_pack_flags(zorvmxf_file_t* file, uint8_t** position, int* flags) {
    if (!read_checks(file, __func__) || !position || !*position || !flags) {
        if (file)
            ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    if (!zr_is_read_file(file, __func__))
        return ZORVMXF_ERR_FILE_MODE;
    uint8_t* p = *position;
    uint8_t* value = nullptr;
    uint64_t length = 0;
    uint32_t ber = 0;
    ZORVMXF_TRY(read_pack(file, p, &zorvmxf_key_generic_partition_pack, &value, &length, &ber, true));
    // Bit 0 marks a parsed pack; the next bits mean index bytes, header metadata bytes and a
    // nonzero body stream ID. A pack with header metadata only and key status 4 gives 0x1 + 0x4 +
    // 0x30 = 0x35.
    int f = 1;
    if (zorvmxf_be64(value + 40) != 0)
        f |= 0x2;
    if (zorvmxf_be64(value + 32) != 0)
        f |= 0x4;
    if (zorvmxf_be32(value + 60) != 0)
        f |= 0x8;
    const uint8_t status = p[14];
    // Status 2, 3 and 4 become 0x10, 0x20 and 0x30. Status 1 and values outside the range leave
    // these bits at 0.
    if (status >= 2 && status <= 4)
        f |= (status - 1) << 4;
    *flags = f;
    return 0;
}

namespace {

// One picture mapping. The container name serves both to recognise the label and to look up the
// container key. The type ends up in picture_essence_type, which later selects the items the
// descriptor parser reads. The message is used as a log format with one argument, so it needs
// exactly one %s.
struct PictureChoice {
    const char* container;
    int32_t type;
    const char* descriptor;
    const char* element;
    const char* message;
    bool lenientOnly;
};

// Searched from the top, and the first matching row wins. Rows with lenientOnly set are skipped
// unless the file was opened with ZORVMXF_OPEN_LENIENT.
const PictureChoice kPictureChoices[] = {
    {"ZORVRAW Picture Essence Container", 1, "ZORVRAW Picture Essence Descriptor",
     "ZORVRAW Picture Essence Frame Wrapping", "%s: detected ZORVRAW picture essence (legacy)", false},
    {"ZORVRAW HDE Picture Essence Container", 2, "ZORVRAW Picture Essence Descriptor",
     "ZORVRAW Picture Essence Frame Wrapping", "%s: detected ZORVRAW HDE picture essence (legacy)", false},
    {"ZORVRAW Frame-Wrapped Packed Essence Container", 1, "Picture Descriptor", "ZORVRAW Picture Element",
     "%s: detected ZORVRAW picture essence (RDD 54)", false},
    {"ZORVRAW Frame-Wrapped HDE-Encoded Essence Container", 2, "Picture Descriptor",
     "ZORVRAW Picture Element", "%s: detected ZORVRAW HDE-Encoded essence (RDD 54)", false},
    {"ZORVCORE Frame-Wrapped CBE Essence Container", 7, "Picture Descriptor", "ZORVCORE Picture Element",
     "%s: detected ZORVCORE CBE essence", false},
    {"ZORVCORE Frame-Wrapped VBE Essence Container", 8, "Picture Descriptor", "ZORVCORE Picture Element",
     "%s: detected ZORVCORE VBE essence", false},
    {"MXF-GC Frame-wrapped MPEG-ES VideoStream-0 SID", 3, "MPEG Video Descriptor", "MPEG Frame Wrapping",
     "%s: detected MPEG picture essence", true},
    {"ProRes Essence Container", 5, "CDCI Descriptor", "ProRes Picture Element",
     "%s: detected ProRes picture essence", true},
};

// A name without a key record counts as no match instead of an error.
bool label_is(const uint8_t* label, const char* name) {
    const zorvmxf_match_key_t* record = zorvmxf_key_from_item_name_get(name);
    return record && zorvmxf_check_key(label, record) == 0;
}

} // namespace

// Expects the pack at the start of the scratch bytes. It has to run before the picture descriptor
// is parsed, since that parser finds its set through picture_descriptor_key, chosen here.
int zorvmxf_parse_metadata_partition_pack(zorvmxf_file_t* file) {
    static const char* const fn = "zorvmxf_parse_metadata_partition_pack";
    if (!read_checks(file, fn))
        return ZORVMXF_ERR_PARAM;
    if (!zr_is_read_file(file, fn))
        return ZORVMXF_ERR_FILE_MODE;
    zorvmxf_read_state* rs = file->read_state;
    file->metadata_variant = 0;
    uint8_t* p = scratch_begin(file);
    uint8_t* value = nullptr;
    uint64_t length = 0;
    uint32_t ber = 0;
    ZORVMXF_TRY(read_pack(file, p, &zorvmxf_key_generic_partition_pack, &value, &length, &ber, false));
    rs->kag = zorvmxf_be32(value + 4);
    rs->header_byte_count = zorvmxf_be64(value + 32);
    rs->index_byte_count = zorvmxf_be64(value + 40);
    // Byte 13 of the key is the partition kind, with 2 for a header partition. A footer offset
    // that is already known is kept, and a stored 0 leaves it unknown.
    if (p[13] == 2 && rs->footer_offset == 0)
        rs->footer_offset = zorvmxf_be64(value + 24);

    // The batch has its count at 80, its element size at 84 and its labels from 88 on. Two labels
    // need 88 + 32 = 120 bytes, both inside the declared length and inside the bytes read.
    // Multiplying in 64 bits keeps a huge count from wrapping past these checks.
    const uint32_t count = zorvmxf_be32(value + 80);
    const uint32_t elementSize = zorvmxf_be32(value + 84);
    const uint64_t batchBytes = static_cast<uint64_t>(count) * 16;
    if (count < 1 || count > 4 || elementSize != 16 || kPackFixedLength + batchBytes > length ||
        static_cast<uint64_t>(scratch_end(file) - value) < kPackFixedLength + batchBytes) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error setting up essence containers %d", fn,
                    static_cast<int>(count));
        return ZORVMXF_ERR_INVALID;
    }

    // A second parse of the same handle (the open retries after an index failure) starts from scratch.
    rs->container_count = 0;
    // The null element keys also mean "nothing chosen yet" to the loop below, so they must be
    // cleared before it starts.
    rs->picture_descriptor_key = rs->picture_element_key = rs->picture_container_key = nullptr;
    rs->sound_descriptor_key = rs->sound_element_key = rs->sound_container_key = nullptr;
    rs->data_descriptor_key = rs->data_container_key = rs->data_element_key = nullptr;
    rs->picture_essence_type = 0;
    rs->sound_essence_type = 0;
    rs->multiple_mappings = 0;
    rs->data_count = 0;
    file->dynamic_variant = 1;
    const bool lenient = (file->flags & ZORVMXF_OPEN_LENIENT) != 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* label = value + kPackFixedLength + 16 * i;
        // This label names no essence of its own, so it is noted and left out of container_count.
        if (label_is(label, "SMPTE Generic Essence Multiple Data Mappings Track")) {
            rs->multiple_mappings = 1;
            zorvmxf_log(ZORVMXF_LOG_INFO, "%s: multiple mappings signalled", fn);
            continue;
        }
        bool taken = false;
        // The first known picture label fixes the mapping. A second one is not taken here; if no
        // later test accepts it, it only causes the unknown container warning.
        if (!rs->picture_element_key) {
            for (const PictureChoice& c : kPictureChoices) {
                if (c.lenientOnly && !lenient)
                    continue;
                if (!label_is(label, c.container))
                    continue;
                rs->picture_essence_type = c.type;
                rs->picture_descriptor_key = zorvmxf_key_from_item_name_get(c.descriptor);
                rs->picture_element_key = zorvmxf_key_from_item_name_get(c.element);
                rs->picture_container_key = zorvmxf_key_from_item_name_get(c.container);
                zorvmxf_log(ZORVMXF_LOG_INFO, c.message, fn);
                taken = true;
                break;
            }
        }
        if (!taken && !rs->sound_element_key &&
            label_is(label, "SMPTE AES Audio Stream (Frame Wrapped) Track")) {
            rs->sound_essence_type = 4;
            rs->sound_element_key = zorvmxf_key_from_item_name_get("AES3 Audio Frame Wrapping");
            rs->sound_descriptor_key = zorvmxf_key_from_item_name_get("AES3 Sound Essence Descriptor");
            rs->sound_container_key =
                zorvmxf_key_from_item_name_get("SMPTE AES Audio Stream (Frame Wrapped) Track");
            zorvmxf_log(ZORVMXF_LOG_INFO, "%s: detected AES3 sound essence", fn);
            taken = true;
        }
        if (!taken && label_is(label, "Supplemental Data Essence Container")) {
            file->dynamic_variant = 3;
            rs->data_descriptor_key = zorvmxf_key_from_item_name_get("Supplemental Data Essence Descriptor");
            rs->data_container_key = zorvmxf_key_from_item_name_get("Aux Data Essence Container");
            rs->data_element_key = zorvmxf_key_from_item_name_get("Supplemental Data Element");
            rs->data_count = 1;
            zorvmxf_log(ZORVMXF_LOG_INFO, "%s: detected ZORV RDD55 frame-wrapped dynamic metadata", fn);
            taken = true;
        }
        if (taken) {
            ++rs->container_count;
            continue;
        }
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: unknown container UL %s", fn, zorvmxf_ul_pretty_format(label));
    }
    // Sound or data alone is not enough. A file whose only picture label is the ProRes one also
    // ends here when it was opened without the lenient flag.
    if (!rs->picture_element_key) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: can not handle video essence", fn);
        return ZORVMXF_ERR_NOT_SUPPORTED;
    }

    // The skip counts from the start of the pack's key. With one label and a 4-byte length field
    // the pack takes 16 + 4 + 104 = 124 bytes; a fill item of 16 + 4 + 368 = 388 bytes after it
    // brings the skip to 512.
    uint64_t skip = 16 + ber + length;
    uint8_t* after = p + skip;
    bool fill = false;
    if (after <= scratch_end(file) && scratch_end(file) - after >= 17 &&
        zorvmxf_check_key(after, &zorvmxf_key_fill_item) == 0) {
        uint64_t fillLength = 0;
        uint32_t fillBer = 0;
        if (zorvmxf_parse_length(after + 16, &fillLength, &fillBer) == 0) {
            skip += 16 + fillBer + fillLength;
            fill = true;
        }
    }
    // Without a fill item in the bytes read, one KAG unit replaces the computed size. A KAG of 0
    // or 1 gives no grid to go by, so the pack's own size stands.
    if (!fill && rs->kag >= 2) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: guessing partition_pack_skip from KAG", fn);
        skip = rs->kag;
    }
    rs->partition_pack_skip = skip;
    const uint32_t align = zr_io_alignment(file);
    // The read covers pack, fill and header metadata, rounded up to whole I/O blocks. For 16384 +
    // 512 = 16896 bytes and an alignment of 4096 that is five blocks, or 20480 bytes.
    uint64_t readLength = rs->header_byte_count + skip;
    readLength = (readLength + align - 1) / align * align;
    rs->header_read_length = readLength;
    zorvmxf_log(ZORVMXF_LOG_INFO, "%s: done", fn);
    return 0;
}
