// Small shared tools: timecode and rate codes, time stamps and UUIDs, label helpers, UTF-16 texts,
// alignment arithmetic, the greatest common divisor and the component depth of a picture coding.
#include "LibraryFrame.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Packs a number below 100 as two decimal digits, tens in the upper four bits: 29 becomes 0x29.
// From 100 on, the tens digit no longer fits its four bits.
uint32_t bcd2(uint32_t v) {
    return ((v / 10) << 4) | (v % 10);
}

// Zero needs its own test, because 0 & (0 - 1) is 0 and would pass as a power of two.
bool is_power_of_two(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

} // namespace

extern "C" {

// Turns a frame count into hours, minutes, seconds and frames, one BCD byte each with the hours on
// top. In drop-frame counting it first adds the skipped frame numbers back, then splits the sum
// with plain divisions. At 29.97, frame 1800 gets 2 skipped numbers added, so 1802 is split into
// minute 1 and frame 2: 0x00010002, the first label of a minute that skips 00 and 01.
uint32_t zorvmxf_tc_from_frames(uint32_t rate_x1000, uint8_t drop_frame, uint32_t frame) {
    // Rounds the fractional rates up to their nominal count and leaves whole rates alone: 29970
    // gives 30,000,971 and so 30, 24000 gives 24,025,001 and so 24. The product is taken in 64
    // bits so that a large rate cannot wrap.
    const uint64_t scaled = (uint64_t{rate_x1000} + 1) * 1001;
    // A rate below one frame a second (998 or less) would make fps 0 and the divisions below
    // divide by zero.
    if (scaled < 1000000)
        return 0;
    const uint32_t fps = static_cast<uint32_t>(scaled / 1000000);
    // Drop-frame counting exists for 29.97 (two frame numbers a minute) and 59.94 (four); other rates
    // count every frame even when the flag is set.
    const uint32_t drop = drop_frame != 0 && (fps == 30 || fps == 60) ? fps / 15 : 0;
    const uint32_t per_minute = fps * 60;
    const uint32_t per_ten_minutes = fps * 600;
    // Of an hour's 60 minutes, 54 skip numbers, since each tenth minute keeps them all. At 30 with
    // a drop of 2 that is 108000 - 108 = 107892 real frames.
    const uint32_t per_hour = fps * 3600 - drop * 54;
    // Hours wrap at 24, so a longer count starts again at 00.
    const uint32_t hours = (frame / per_hour) % 24;
    const uint32_t r = frame % per_hour;
    uint32_t minutes = 0;
    uint64_t adjusted = 0;
    if (drop == 0) {
        minutes = r / per_minute;
        adjusted = r;
    } else {
        // Frames per ten minutes and per dropped minute, as counted with the labels removed.
        const uint32_t ten_minute_block = per_ten_minutes - drop * 9;
        const uint32_t dropped_minute = per_minute - drop;
        const uint32_t tens = r / ten_minute_block;
        const uint32_t rest = r % ten_minute_block;
        // A full ten-minute block has nine minutes that skip numbers, so it adds 18 at 29.97 and
        // 36 at 59.94.
        uint32_t extra = drop * 9 * tens;
        // The first minute of a block is longer by `drop` frames than the others. Taking `drop`
        // off first puts the step in the right place: at 29.97 a rest of 1799 gives 1797 / 1798 =
        // 0, a rest of 1800 gives 1. The test also keeps the unsigned subtraction from wrapping.
        if (rest > drop)
            extra += drop * ((rest - drop) / dropped_minute);
        // With the skipped numbers added, every minute spans per_minute numbers again, so the code
        // behind the branch serves both kinds of counting.
        adjusted = uint64_t{r} + extra;
        minutes = static_cast<uint32_t>(adjusted / per_minute);
    }
    const uint64_t in_minute = adjusted - uint64_t{minutes} * per_minute;
    const uint32_t seconds = static_cast<uint32_t>(in_minute / fps);
    const uint32_t frames = static_cast<uint32_t>(in_minute % fps);
    return (bcd2(hours) << 24) | (bcd2(minutes % 60) << 16) | (bcd2(seconds) << 8) | bcd2(frames);
}

// Maps a frame rate to its code through the rate times 1000, cut to a whole number. A null
// pointer, a zero denominator and an unlisted rate all give 0, and only the log tells them apart.
uint8_t zorvmxf_get_st0326_rate(const zorvmxf_rational* rate) {
    static const char* fn = "zorvmxf_get_st0326_rate";
    if (rate == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "Error: %s called with zero pointer", fn);
        return 0;
    }
    if (rate->den == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "Error: %s called with invalid denominator", fn);
        return 0;
    }
    // The cut result must hit a case value exactly: 30000/1001 gives 29970 and 24000/1001 gives
    // 23976. The product is 32-bit, so numerators above 4,294,967 would wrap.
    const uint32_t r = static_cast<uint32_t>(rate->num) * 1000u / rate->den;
    switch (r) {
    case 23976:
        return 3;
    case 24000:
        return 2;
    case 25000:
        return 4;
    case 29970:
        return 7;
    case 30000:
        return 6;
    case 48000:
        return 8;
    case 50000:
        return 10;
    case 59940:
        return 13;
    case 60000:
        return 12;
    default:
        zorvmxf_log(ZORVMXF_LOG_ERROR, "Error: %s called with unknown rate %lu", fn,
                    static_cast<unsigned long>(r));
        return 0;
    }
}

// Euclid's algorithm. The arguments may come in either order, since a smaller `a` is swapped in
// the first round: (24, 36) goes to (36, 24), (24, 12), (12, 0) and gives 12. With one argument 0
// the other is returned, and only (0, 0) gives 0, which a caller must not divide by.
uint32_t zorvmxf_gcd(uint32_t a, uint32_t b) {
    while (b != 0) {
        const uint32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Writes eight bytes in UTC: the year in two bytes, high byte first, then month from 1, day, hour,
// minute, second and a zero, as the input has no fraction of a second. Second 0 gives 07 B2 01 01
// 00 00 00 00. On failure the output is left untouched.
void zorvmxf_unixtime_to_timestamp(uint8_t* timestamp_out, int64_t seconds) {
    static const char* fn = "zorvmxf_unixtime_to_timestamp";
    if (timestamp_out == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // The year has two bytes, so one outside 0 to 65535 is refused before any byte is written.
    if (gmtime_r(&t, &tm) == nullptr || tm.tm_year + 1900 < 0 || tm.tm_year + 1900 > 0xFFFF) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "Error: %s time conversion failed", fn);
        return;
    }
    const uint32_t year = static_cast<uint32_t>(tm.tm_year + 1900);
    timestamp_out[0] = static_cast<uint8_t>(year >> 8);
    timestamp_out[1] = static_cast<uint8_t>(year);
    timestamp_out[2] = static_cast<uint8_t>(tm.tm_mon + 1);
    timestamp_out[3] = static_cast<uint8_t>(tm.tm_mday);
    timestamp_out[4] = static_cast<uint8_t>(tm.tm_hour);
    timestamp_out[5] = static_cast<uint8_t>(tm.tm_min);
    timestamp_out[6] = static_cast<uint8_t>(tm.tm_sec);
    timestamp_out[7] = 0;
}

// Reads a fresh UUID as text from the Linux kernel and decodes it to 16 bytes. Failures show only
// in the log. If the file cannot be opened or read in full, uuid_out keeps its old content; a
// wrong character stops the decoding after the bytes already stored.
void zorvmxf_get_uuid_linux(uint8_t* uuid_out) {
    static const char* fn = "zorvmxf_get_uuid_linux";
    if (uuid_out == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return;
    }
    std::FILE* f = std::fopen("/proc/sys/kernel/random/uuid", "rb");
    if (f == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "Error: %s device open failed", fn);
        return;
    }
    // Holds the 36 characters of the UUID and the newline behind them. There is no terminating
    // NUL, so the text is only read by index.
    char text[37];
    const size_t n = std::fread(text, 1, sizeof text, f);
    std::fclose(f);
    if (n < sizeof text) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "Error: %s device read failed", fn);
        return;
    }
    int at = 0;
    for (int byte = 0; byte < 16; ++byte) {
        // Dashes stand only in front of bytes 4, 6, 8 and 10, never inside a pair of digits, so
        // one test at the start of each byte is enough.
        if (text[at] == '-')
            ++at;
        unsigned value = 0;
        for (int k = 0; k < 2; ++k, ++at) {
            const char c = text[at];
            unsigned d;
            if (c >= '0' && c <= '9') {
                d = static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                d = static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                d = static_cast<unsigned>(c - 'A' + 10);
            } else {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "Error: %s parsing uuid failed at %d", fn, at);
                return;
            }
            value = (value << 4) | d;
        }
        uuid_out[byte] = static_cast<uint8_t>(value);
    }
    uuid_out[6] = static_cast<uint8_t>((uuid_out[6] & 0x0F) | 0x10);
}

// Copies one 16-byte label. The two places must not overlap, as memcpy does the work.
void zorvmxf_ul_copy(uint8_t* destination, const uint8_t* source) {
    if (destination == nullptr || source == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "invalid call to %s", "zorvmxf_ul_copy");
        return;
    }
    std::memcpy(destination, source, 16);
}

// Compares all 16 bytes. A null pointer gives false, even when both are null.
bool zorvmxf_ul_identity_check(const uint8_t* a, const uint8_t* b) {
    if (a == nullptr || b == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "invalid call to %s", "zorvmxf_ul_identity_check");
        return false;
    }
    return std::memcmp(a, b, 16) == 0;
}

// Writes 32 hex digits with a dot after each fourth byte: 32 + 3 + the NUL fill the 36 characters
// exactly. Because the buffer is reused, two labels for one log message need a copy of the first.
// A null label gives a constant text, so the result can always be printed.
const char* zorvmxf_ul_pretty_format(const uint8_t* label) {
    // One buffer per thread: the text stays valid until this thread's next call, and threads that
    // format labels for their messages do not overwrite each other.
    static thread_local char formatted[36];
    if (label == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "invalid call to %s", "zorvmxf_ul_pretty_format");
        return "invalid";
    }
    static const char digits[] = "0123456789abcdef";
    int at = 0;
    for (int i = 0; i < 16; ++i) {
        if (i != 0 && i % 4 == 0)
            formatted[at++] = '.';
        formatted[at++] = digits[label[i] >> 4];
        formatted[at++] = digits[label[i] & 0x0F];
    }
    formatted[at] = '\0';
    return formatted;
}

// Zeroes the whole text array and not only the length, so nothing of an earlier text stays behind
// a shorter one. Null is accepted without a message.
void zorvmxf_utf16_string_clear(zorvmxf_utf16_string_t* string) {
    if (string == nullptr)
        return;
    string->length = 0;
    std::memset(string->text, 0, sizeof string->text);
}

// Writes each character as a zero byte and its code, high byte first, without a terminator: "Ab"
// becomes 00 41 00 62 with length 4. When it fails on a non-ASCII byte or for lack of room,
// string_out keeps the characters converted so far with a matching length.
int32_t zorvmxf_cstr_ascii_to_utf16(const char* text, zorvmxf_utf16_string_t* string_out) {
    if (text == nullptr || string_out == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_cstr_ascii_to_utf16");
        return ZORVMXF_ERR_PARAM;
    }
    uint32_t at = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and
        // slip past the test.
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80) {
            string_out->length = at;
            return ZORVMXF_ERR_INVALID;
        }
        if (at >= sizeof string_out->text) {
            string_out->length = sizeof string_out->text;
            return ZORVMXF_ERR_NO_SPACE;
        }
        string_out->text[at++] = 0;
        string_out->text[at++] = c;
    }
    string_out->length = at;
    return ZORVMXF_OK;
}

// The reverse of zorvmxf_cstr_ascii_to_utf16; `size` counts the terminator too. A bad length
// leaves the buffer unwritten, while a bad character or a full buffer leaves the part converted so
// far, terminated.
int32_t zorvmxf_utf16_to_cstr_ascii(const zorvmxf_utf16_string_t* string, char* buffer, size_t size) {
    if (string == nullptr || buffer == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_utf16_to_cstr_ascii");
        return ZORVMXF_ERR_PARAM;
    }
    // Not even the terminator would fit, and buffer[size - 1] further down would lie in front of
    // the buffer.
    if (size == 0)
        return ZORVMXF_ERR_NO_SPACE;
    // A length beyond the record's 256 text bytes can only come from a damaged record.
    if ((string->length & 1u) != 0 || string->length > sizeof string->text)
        return ZORVMXF_ERR_INVALID;
    size_t out = 0;
    for (uint32_t i = 0; i < string->length; i += 2) {
        const uint8_t hi = string->text[i];
        const uint8_t lo = string->text[i + 1];
        if (hi == 0 && lo == 0)
            break; // other writers end their texts with a NUL character, counted in the item's length
        if (hi != 0 || lo > 0x7F) {
            buffer[out] = '\0';
            return ZORVMXF_ERR_INVALID;
        }
        // Keeps one byte for the terminator: a size of 4 takes "abc", and a fourth character ends
        // with that text and ZORVMXF_ERR_NO_SPACE.
        if (out + 1 >= size) {
            buffer[size - 1] = '\0';
            return ZORVMXF_ERR_NO_SPACE;
        }
        buffer[out++] = static_cast<char>(lo);
    }
    buffer[out] = '\0';
    return ZORVMXF_OK;
}

// Tests for equality only and gives no order: different texts give ZORVMXF_ERR_NOT_FOUND. Lengths
// must match too, so a text with a counted NUL at its end differs from the same text without one.
int32_t zorvmxf_utf16_strcmp(const zorvmxf_utf16_string_t* a, const zorvmxf_utf16_string_t* b) {
    if (a == nullptr || b == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_utf16_strcmp");
        return ZORVMXF_ERR_PARAM;
    }
    if (a->length != b->length || a->length > sizeof a->text)
        return ZORVMXF_ERR_NOT_FOUND;
    return std::memcmp(a->text, b->text, a->length) == 0 ? ZORVMXF_OK : ZORVMXF_ERR_NOT_FOUND;
}

// Sets component_depth to 12 or 13 when the coding label equals one of the listed keys in all 16
// bytes. Any other coding leaves the field as the caller had it and still returns ZORVMXF_OK.
int32_t
zorvmxf_component_depth_from_picture_essence_coding(zorvmxf_picture_essence_descriptor_t* descriptor) {
    if (descriptor == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_component_depth_from_picture_essence_coding");
        return ZORVMXF_ERR_PARAM;
    }
    static const zorvmxf_match_key_t* const depth12[] = {
        &zorvmxf_key_zorvraw_essence_12_bit_coding,
        &zorvmxf_key_zorvraw_essence_12_bit_reverse_coding,
        &zorvmxf_key_zorvraw_essence_12_bit_high_density_coding,
        &zorvmxf_key_zorvraw_essence_12_bit_reverse_high_density_coding,
    };
    static const zorvmxf_match_key_t* const depth13[] = {
        &zorvmxf_key_zorvraw_essence_13_bit_coding,
        &zorvmxf_key_zorvraw_essence_13_bit_high_density_coding,
        &zorvmxf_key_zorvcore_cbe_standard_profile,
        &zorvmxf_key_zorvcore_vbe_standard_profile,
    };
    for (const auto* k : depth12) {
        if (std::memcmp(descriptor->picture_essence_coding, k->ul, 16) == 0)
            descriptor->component_depth = 12;
    }
    for (const auto* k : depth13) {
        if (std::memcmp(descriptor->picture_essence_coding, k->ul, 16) == 0)
            descriptor->component_depth = 13;
    }
    return ZORVMXF_OK;
}

// Rounds a position down and hands back what was cut off, so that position plus remainder is the
// old value: 1000 on 512 gives 512 and 488. The remainder is zeroed first, so it is defined on the
// early returns as well.
void zorvmxf_align_offset64(uint64_t* position, uint32_t alignment, uint32_t* remainder) {
    if (remainder != nullptr)
        *remainder = 0;
    if (position == nullptr)
        return;
    if (alignment == 0) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "Warning: invalid alignment, probable internal error");
        return;
    }
    // Alignments are powers of two in practice; any other value is still rounded correctly.
    const uint64_t rem = is_power_of_two(alignment) ? *position & (alignment - 1u) : *position % alignment;
    *position -= rem;
    if (remainder != nullptr)
        *remainder = static_cast<uint32_t>(rem);
}

// Goes through the 64-bit form. Rounding down cannot exceed the input, so the narrowing loses
// nothing.
void zorvmxf_align_offset32(uint32_t* position, uint32_t alignment, uint32_t* remainder) {
    if (remainder != nullptr)
        *remainder = 0;
    if (position == nullptr)
        return;
    uint64_t p = *position;
    zorvmxf_align_offset64(&p, alignment, remainder);
    *position = static_cast<uint32_t>(p);
}

// Rounds a size up to a multiple of `alignment`. If that adds bytes at all, it adds at least
// `least_gap`: on 512 with a gap of 20, 1000 becomes 1024 (24 added), but 1010 becomes 1536, since
// 14 bytes would be too few.
void zorvmxf_align_size64(uint64_t* size, uint32_t alignment, uint32_t least_gap) {
    if (size == nullptr)
        return;
    if (alignment == 0) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "Warning: invalid alignment, probable internal error");
        return;
    }
    const uint64_t old = *size;
    const uint64_t rem = old % alignment;
    // A size that already fits stays as it is, whatever the least gap, because no bytes need
    // filling.
    if (rem == 0)
        return;
    uint64_t v = old - rem + alignment;
    // May run more than once when the gap is larger than the alignment: 10 on 16 with a gap of 20
    // goes from 16 to 32.
    while (least_gap != 0 && v - old < least_gap)
        v += alignment;
    *size = v;
}

// The size must be small enough that its rounded value still fits 32 bits.
void zorvmxf_align_size32(uint32_t* size, uint32_t alignment, uint32_t least_gap) {
    if (size == nullptr)
        return;
    uint64_t v = *size;
    zorvmxf_align_size64(&v, alignment, least_gap);
    *size = static_cast<uint32_t>(v);
}

} // extern "C"

// Frames per index segment for an edit rate and a partition duration in nominal seconds; the reader and
// the writer both work with it.
uint64_t zorvmxf_calc_segment_duration(zorvmxf_rational edit_rate, uint32_t partition_duration) {
    // An unusable edit rate counts as 30 frames a second: 10 seconds give 300 frames.
    if (edit_rate.num <= 0 || edit_rate.den == 0)
        return uint64_t{partition_duration} * 30;
    // Unsigned 32-bit arithmetic, the division first: 25 fps gives 25,026,001, 29.97 gives 30,000,971.
    const uint32_t c = static_cast<uint32_t>(edit_rate.num) * 1000u / edit_rate.den * 1001u + 1001u;
    uint32_t r = c / 1000000u;
    uint32_t m = 1;
    // Rates above about 30 are halved down to a base rate while `m` collects the factor. For 60, r
    // is 60, m becomes 2 and r ends at 30; for 120, m becomes 4 and r again 30.
    if (c >= 31000000u) {
        for (;;) {
            m *= 2;
            if (r <= 61)
                break;
            r /= 2;
        }
        r /= 2;
        if (m >= 10) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "implausible frame rate %u/%u, limiting multiplier to %u",
                        static_cast<unsigned>(edit_rate.num), static_cast<unsigned>(edit_rate.den), 8u);
            m = 8;
        }
    }
    // The base is 24 or 30, not the exact rate: 25 fps counts as 24, so 10 seconds give 240
    // frames, and 50 fps gives 2 * 24 = 48 a second.
    return uint64_t{partition_duration} * m * (r < 26 ? 24u : 30u);
}
