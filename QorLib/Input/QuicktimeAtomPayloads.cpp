// Decoders for the content of the QuickTime atoms the clip reader needs, and the shared conversions.
#include "Input/QuicktimeAtomPayloads.h"

#include "Input/QuicktimeBytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace QorLib::Input {
namespace {

// Signed 16.16 fixed point: the cast to int32_t before the division keeps negative values
// negative, so 0x00018000 gives 1.5 and 0xFFFF8000 gives -0.5. It reads 4 bytes unchecked; callers
// call requireContent first.
float signedFixed16(const std::uint8_t* p) {
    return static_cast<float>(static_cast<std::int32_t>(readBe32(p))) / 65536.0f;
}
// 8.8 fixed point without a sign, so 0x0100 gives 1.0 and 0x0180 gives 1.5.
float unsignedFixed8(const std::uint8_t* p) {
    return static_cast<float>(readBe16(p)) / 256.0f;
}

// Tests the version byte and the three flag bytes as a single word. Version 1 of 'mdhd' and 'mvhd'
// stores 64-bit times, which would shift the fields that follow, so the fixed offsets used after
// this check hold for version 0 only.
void requireZeroVersion(ByteSpan content, std::string_view atomType) {
    requireContent(content, 4, atomType);
    if (readBe32(content.data()) != 0)
        QORLIB_THROW(ErrorCode::QUICKTIME_ERROR,
                     "Quicktime reader: '" << atomType << "' version and flags are not 0 as expected");
}

// The checks every sample description shares: one entry of size E, content E + 8 (exactly, or at
// least for sound).
void checkStsdFrame(ByteSpan content, bool exactSize) {
    requireZeroVersion(content, "stsd");
    // Covers the entry count at 4 and the entry size at 8, both read below.
    requireContent(content, 12, "stsd");
    const std::uint32_t entries = readBe32(content.data() + 4);
    if (entries != 1)
        QORLIB_THROW(ErrorCode::QUICKTIME_ERROR,
                     "Quicktime reader: 'stsd' contains " << entries << " entries instead of 1.");
    // The entry size does not count the 8 bytes before the entry. The sum is made in 64 bits so
    // that a size near 0xFFFFFFFF cannot wrap to a small number and pass the comparison.
    const std::uint64_t expected = std::uint64_t(readBe32(content.data() + 8)) + 8;
    if (exactSize ? content.size() != expected : content.size() < expected)
        QORLIB_THROW(ErrorCode::QUICKTIME_ERROR,
                     "Quicktime reader: 'stsd' content size does not match the expected content size.");
}

// A counted string of at most `maxLength` characters, cut to the content when its length byte
// claims more than is there.
std::string countedString(ByteSpan content, std::size_t lengthPos, std::size_t maxLength) {
    // The caller must have checked that the length byte lies inside the content. Then start is at
    // most content.size(), and the subtraction below cannot wrap; a length byte that is the last
    // byte gives an empty string.
    const std::size_t start = lengthPos + 1;
    std::size_t length = std::min<std::size_t>(content[lengthPos], maxLength);
    length = std::min(length, content.size() - start);
    return readChars(content, start, length);
}

// Shared reader for tables made of a 32-bit count at countPos followed directly by count entries
// of entrySize bytes. The read callback gets a pointer to one entry and may rely on all entrySize
// bytes being there.
template <typename Entry, typename Read>
std::vector<Entry> readTable(ByteSpan content, std::string_view atomType, std::size_t countPos,
                             std::size_t entrySize, Read read) {
    requireContent(content, countPos + 4, atomType);
    const std::uint32_t count = readBe32(content.data() + countPos);
    const std::size_t first = countPos + 4;
    // Checked before reserve, so a huge count in a short atom throws instead of asking for
    // gigabytes. The product is 64-bit: three 'stts' entries need 8 + 3 * 8 = 32 bytes. Bytes
    // after the last entry are accepted and ignored.
    requireContent(content, first + std::uint64_t(count) * entrySize, atomType);
    std::vector<Entry> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        out.push_back(read(content.data() + first + std::size_t(i) * entrySize));
    return out;
}

} // namespace

// The file's type numbers differ from the enum values (21 becomes SignedIntBE, which is 4), so a
// plain cast would not do. Unlisted numbers become Unknown rather than an error; the as... methods
// then refuse the value when it is asked for.
QtDataType toQtDataType(std::uint32_t typeIndicator) {
    switch (typeIndicator) {
    case 0:
        return QtDataType::Reserved;
    case 1:
        return QtDataType::Utf8;
    case 2:
        return QtDataType::Utf16;
    case 21:
        return QtDataType::SignedIntBE;
    case 22:
        return QtDataType::UnsignedIntBE;
    case 23:
        return QtDataType::Float32BE;
    default:
        return QtDataType::Unknown;
    }
}

// Layout is type indicator at 0, locale at 4 and the value from 8 to the end. A length of 8 gives
// an empty value, and a length of 12 gives the 4 bytes that asInt32 and asUint32 insist on.
const std::uint8_t* parseDataAtom(const std::uint8_t* content, std::size_t length, QtDataAtomPayload& out) {
    requireContent(ByteSpan(content, length), 8, "data");
    // Built in a local and moved at the end, so out keeps its old content when the length check
    // throws.
    QtDataAtomPayload value;
    value.type = toQtDataType(readBe32(content));
    value.locale = readBe32(content + 4);
    value.data.assign(content + 8, content + length);
    out = std::move(value);
    return content + length;
}

std::string QtDataAtomPayload::asUtf8() const {
    if (type != QtDataType::Utf8)
        QORLIB_THROW(ErrorCode::QUICKTIME_ERROR, "DataAtomPayload error: could not convert to utf8");
    // Without a NUL, find returns the end and the whole value becomes the text.
    const auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
    return std::string(data.begin(), end);
}

// The type must match exactly: an unsigned item is refused here even if its value would fit. Bytes
// FF FF FF FE give -2.
std::int32_t QtDataAtomPayload::asInt32() const {
    if (type != QtDataType::SignedIntBE || data.size() != 4)
        QORLIB_THROW(ErrorCode::QUICKTIME_ERROR, "DataAtomPayload error: could not convert to int32_t");
    return static_cast<std::int32_t>(readBe32(data.data()));
}

std::uint32_t QtDataAtomPayload::asUint32() const {
    if (type != QtDataType::UnsignedIntBE || data.size() != 4)
        QORLIB_THROW(ErrorCode::QUICKTIME_ERROR, "DataAtomPayload error: could not convert to uint32_t");
    return readBe32(data.data());
}

QtHdlrAtomPayload parseHdlrAtom(ByteSpan content) {
    // 25 bytes reach just past the name's length byte at 24. The name itself is not required,
    // because countedString cuts it to what is there.
    requireContent(content, 25, "hdlr");
    QtHdlrAtomPayload out;
    out.componentType = readChars(content, 4, 4);
    const std::string subtype = readChars(content, 8, 4);
    // An unlisted subtype is no error, so tracks of other kinds can still be decoded and told
    // apart by the caller.
    out.subtype = subtype == "vide"   ? QtHdlrSubtype::Video
                  : subtype == "soun" ? QtHdlrSubtype::Sound
                  : subtype == "tmcd" ? QtHdlrSubtype::Timecode
                  : subtype == "subt" ? QtHdlrSubtype::Subtitle
                  : subtype == "alia" ? QtHdlrSubtype::Alias
                                      : QtHdlrSubtype::Unknown;
    out.componentManufacturer = readChars(content, 12, 4);
    out.componentName = countedString(content, 24, 255);
    return out;
}

QtTkhdAtomPayload parseTkhdAtom(ByteSpan content) {
    // The last field read is the height at 80 to 83, hence 84.
    requireContent(content, 84, "tkhd");
    const std::uint8_t* p = content.data();
    QtTkhdAtomPayload out;
    out.creationTime = readBe32(p + 4);
    out.modificationTime = readBe32(p + 8);
    out.trackId = readBe32(p + 12);
    out.duration = readBe32(p + 20);
    out.layer = readBe16(p + 32);
    out.alternateGroup = readBe16(p + 34);
    out.volume = unsignedFixed8(p + 36);
    // Nine consecutive words fill bytes 40 to 75, kept in file order, and end where the track
    // width begins.
    for (int i = 0; i < 9; ++i)
        out.matrix.push_back(signedFixed16(p + 40 + 4 * i));
    out.trackWidth = signedFixed16(p + 76);
    out.trackHeight = signedFixed16(p + 80);
    return out;
}

QtMdhdAtomPayload parseMdhdAtom(ByteSpan content) {
    requireZeroVersion(content, "mdhd");
    requireContent(content, 20, "mdhd");
    const std::uint8_t* p = content.data();
    // The values are matched to the struct by position. All four have the same type, so reordering
    // the fields of QtMdhdAtomPayload would swap values here without a compile error.
    return {readBe32(p + 4), readBe32(p + 8), readBe32(p + 12), readBe32(p + 16)};
}

QtMvhdVideoAtomPayload parseMvhdAtom(ByteSpan content) {
    // The version check comes first, so an atom of another version is reported as such and not as
    // a wrong length.
    requireZeroVersion(content, "mvhd");
    requireContent(content, 26, "mvhd");
    const std::uint8_t* p = content.data();
    // Filled by position, so this order must follow the field order of QtMvhdVideoAtomPayload.
    return {readBe32(p + 4),  readBe32(p + 8),       readBe32(p + 12),
            readBe32(p + 16), signedFixed16(p + 20), unsignedFixed8(p + 24)};
}

std::vector<std::int64_t> parseStcoAtom(ByteSpan content, bool is32Bit) {
    // Both atoms hold chunk offsets with the count at 4; they differ only in entry width. Widening
    // the 32-bit offsets through an unsigned read keeps those above 2 GiB positive.
    if (is32Bit)
        return readTable<std::int64_t>(content, "stco", 4, 4,
                                       [](const std::uint8_t* p) { return std::int64_t(readBe32(p)); });
    return readTable<std::int64_t>(
        content, "co64", 4, 8, [](const std::uint8_t* p) { return static_cast<std::int64_t>(readBe64(p)); });
}

std::vector<std::uint32_t> parseStszAtom(ByteSpan content) {
    requireContent(content, 8, "stsz");
    // A nonzero size here applies to all samples, and no table is read. Zero means that a count at
    // 8 and one size per sample from 12 follow.
    const std::uint32_t uniform = readBe32(content.data() + 4);
    if (uniform != 0)
        return {uniform};
    return readTable<std::uint32_t>(content, "stsz", 8, 4, [](const std::uint8_t* p) { return readBe32(p); });
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> parseStscAtom(ByteSpan content) {
    return readTable<std::pair<std::uint32_t, std::uint32_t>>(
        content, "stsc", 4, 12, [](const std::uint8_t* p) {
            // Chunks are numbered from 1 in the file and from 0 here, so a first chunk of 1
            // becomes 0. The third word of each 12-byte entry is skipped.
            return std::pair{readBe32(p) - 1, readBe32(p + 4)};
        });
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> parseSttsAtom(ByteSpan content) {
    return readTable<std::pair<std::uint32_t, std::uint32_t>>(
        content, "stts", 4, 8, [](const std::uint8_t* p) {
            return std::pair{readBe32(p), readBe32(p + 4)};
        });
}

QtStsdVideoAtomPayload parseVideoStsdAtom(ByteSpan content) {
    checkStsdFrame(content, true);
    // 94 bytes are the fixed part: 8 before the entry and 86 of the entry itself. Extension atoms
    // start right after it.
    requireContent(content, 94, "stsd");
    const std::uint8_t* p = content.data();
    QtStsdVideoAtomPayload out;
    out.codec = readChars(content, 12, 4);
    out.vendor = readChars(content, 28, 4);
    out.temporalQuality = readBe32(p + 32);
    out.spatialQuality = readBe32(p + 36);
    out.width = readBe16(p + 40);
    out.height = readBe16(p + 42);
    out.horizontalResolution = signedFixed16(p + 44);
    out.verticalResolution = signedFixed16(p + 48);
    out.dataSize = readBe32(p + 52);
    out.frameCount = readBe16(p + 56);
    // The name field takes 32 bytes, a length byte at 58 and up to 31 characters, and so ends at
    // 90 where the depth is stored.
    out.compressorName = countedString(content, 58, 31);
    out.depth = readBe16(p + 90);
    out.colorTableId = readBe16(p + 92);
    const std::uint64_t size = content.size();
    // Walks the extension atoms, each with a 4-byte size that includes its header and a 4-byte
    // type. Fewer than 8 remaining bytes end the walk, so a closing 4-byte zero is not taken for
    // an atom. If 'fiel' or 'pasp' is absent, the defaults stay: progressive and 1:1.
    for (std::uint64_t pos = 94; pos + 8 <= size;) {
        const std::uint32_t extSize = readBe32(p + pos);
        // A size of 0 would leave pos where it is and repeat the same atom forever.
        if (extSize == 0)
            break;
        const std::string type = readChars(content, pos + 4, 4);
        // The loop condition vouches only for the 8-byte header, so each branch checks its own
        // value bytes: one for 'fiel', eight for 'pasp'.
        if (type == "fiel" && pos + 9 <= size)
            out.progressive = p[pos + 8] == 1;
        else if (type == "pasp" && pos + 16 <= size)
            out.pixelAspectRatio =
                Rational(static_cast<std::int32_t>(readBe32(p + pos + 8)), readBe32(p + pos + 12));
        // pos has 64 bits, so even a size of 0xFFFFFFFF moves it past the end and finishes the
        // loop instead of wrapping.
        pos += extSize;
    }
    return out;
}

QtStsdTimecodeAtomPayload parseTimecodeStsdAtom(ByteSpan content) {
    checkStsdFrame(content, true);
    requireContent(content, 40, "stsd");
    const std::uint8_t* p = content.data();
    // Lowest byte of the big-endian flag word at 28 to 31. A value of 5 sets dropFrame and
    // negativeTimesOk.
    const std::uint8_t flags = p[31];
    QtStsdTimecodeAtomPayload out;
    out.timeScale = readBe32(p + 32);
    out.frameDuration = readBe32(p + 36);
    out.dropFrame = flags & 1;
    out.max24Hour = flags & 2;
    out.negativeTimesOk = flags & 4;
    out.counter = flags & 8;
    return out;
}

Recording::Audio parseAudioStsdAtom(ByteSpan content) {
    // Only a minimum size is demanded here, then each version below checks the length of its own
    // layout before reading it.
    checkStsdFrame(content, false);
    requireContent(content, 26, "stsd");
    const std::uint8_t* p = content.data();
    Recording::Audio out;
    // Set for every version; the format code stored in the entry is not consulted.
    out.audioCodec = "AES3";
    const std::uint16_t version = readBe16(p + 24);
    switch (version) {
    case 0:
        requireContent(content, 44, "stsd");
        out.audioChannels = readBe16(p + 32);
        out.audioBitDepth = readBe16(p + 34);
        // The rate is 16.16 fixed point and the shift drops the fraction: 0xBB800000 gives 48000.
        out.audioSampleRate = readBe32(p + 40) >> 16;
        break;
    case 1:
        requireContent(content, 52, "stsd");
        out.audioChannels = readBe16(p + 32);
        out.audioSampleRate = readBe32(p + 40) >> 16;
        // The depth is derived from a byte count at 50, so 3 bytes give 24 bits.
        out.audioBitDepth = 8 * std::int64_t(readBe16(p + 50));
        break;
    case 2: {
        requireContent(content, 68, "stsd");
        // The rate is a 64-bit float here. readBe64 puts its bytes into host order, and memcpy
        // then reinterprets the bits without breaking aliasing rules. The range test has to come
        // before the cast, since converting a NaN or an oversized double to an integer is
        // undefined.
        const std::uint64_t bits = readBe64(p + 48);
        double rate = 0;
        std::memcpy(&rate, &bits, sizeof rate);
        // A rate that is no finite number a clip could have gives 0, which the sound setup refuses.
        out.audioSampleRate =
            std::isfinite(rate) && rate >= 0 && rate < 1e12 ? static_cast<std::int64_t>(rate) : 0;
        out.audioChannels = readBe32(p + 56);
        out.audioBitDepth = readBe32(p + 64);
        break;
    }
    default:
        QORLIB_THROW(ErrorCode::QUICKTIME_ERROR,
                     "Quicktime reader: unexpected version of audio 'stsd' atom: " << version);
    }
    return out;
}

QtIcpfAtomPayload parseIcpfAtom(ByteSpan content) {
    requireContent(content, 16, "icpf");
    const std::uint8_t* p = content.data();
    // Filled by position, in the field order of QtIcpfAtomPayload. The frame type is handed on as
    // read, without a comparison.
    return {readBe32(p), readChars(content, 4, 4), readBe32(p + 8), readBe32(p + 12)};
}

std::string timeToString(std::uint32_t seconds) {
    // 2082844800 is the number of seconds from 1904 to 1970. The subtraction is signed and 64-bit,
    // so dates before 1970 become negative times: 0 gives 1904-01-01T00:00:00.000Z.
    const std::time_t unixTime = static_cast<std::time_t>(std::int64_t(seconds) - 2082844800LL);
    std::tm broken{};
    char buffer[64] = {};
    // strftime returns 0 when the text does not fit, and the buffer must not be used then. The
    // milliseconds are literal zeros because the input has whole seconds.
    if (gmtime_r(&unixTime, &broken) == nullptr ||
        std::strftime(buffer, sizeof buffer, "%FT%T.000Z", &broken) == 0)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Error converting time to string");
    return buffer;
}

Processing::ColorSpace toColorSpace(std::string_view identifier) {
    using namespace Processing;
    static const std::pair<std::string_view, ColorSpace> table[] = {
        {"com.apple.proapps.colorspace.rec1886", {Primaries::Rec709, WhitePoint::D65, TransferCurve::BT1886}},
        {"com.apple.proapps.colorspace.rec2020.d65.gamma24",
         {Primaries::Rec2020, WhitePoint::D65, TransferCurve::BT1886}},
        {"com.apple.proapps.colorspace.dci.p3.gamma26", {Primaries::P3, WhitePoint::DCI, TransferCurve::DCI}},
        {"com.apple.proapps.colorspace.dci.d65.gamma26",
         {Primaries::P3, WhitePoint::D65, TransferCurve::DCI}},
        {"com.apple.proapps.colorspace.dci.d60.gamma26",
         {Primaries::P3, WhitePoint::D60, TransferCurve::DCI}},
        // The camera writes the two HDR identifiers with a leading blank; only that form matches.
        {" com.apple.proapps.colorspace.rec2100.d65.pq",
         {Primaries::Rec2020, WhitePoint::D65, TransferCurve::PQ}},
        {" com.apple.proapps.colorspace.rec2100.d65.hlg",
         {Primaries::Rec2020, WhitePoint::D65, TransferCurve::HLG}},
    };
    // The whole identifier must match, blanks and case included. An empty one throws as well, so a
    // caller for whom it is optional has to test for that first, as get3DLut does.
    for (const auto& [id, space] : table)
        if (id == identifier)
            return space;
    QORLIB_THROW(ErrorCode::QUICKTIME_ERROR,
                 "Quicktime reader: unexpected target color space " << identifier);
}

const std::vector<std::pair<std::string, Clip::VideoCodec>>& videoCodecMap() {
    using Clip::VideoCodec;
    // LT, HQ and XQ are listed with and without parentheses because the lookup compares whole
    // names. The table is built once, on the first call, and the returned reference stays valid
    // until the program ends.
    static const std::vector<std::pair<std::string, VideoCodec>> table{
        {"Apple ProRes 422 Proxy", VideoCodec::ProRes422Proxy},
        {"Apple ProRes 422 LT", VideoCodec::ProRes422LT},
        {"Apple ProRes 422 (LT)", VideoCodec::ProRes422LT},
        {"Apple ProRes 422", VideoCodec::ProRes422},
        {"Apple ProRes 422 HQ", VideoCodec::ProRes422HQ},
        {"Apple ProRes 422 (HQ)", VideoCodec::ProRes422HQ},
        {"Apple ProRes 4444", VideoCodec::ProRes4444},
        {"Apple ProRes 4444 XQ", VideoCodec::ProRes4444XQ},
        {"Apple ProRes 4444 (XQ)", VideoCodec::ProRes4444XQ},
    };
    return table;
}

Clip::VideoCodec toVideoCodecEnum(std::string_view compressorName) {
    // An unlisted name throws INVALID_VALUE, not the QUICKTIME_ERROR of the decoders above.
    return ulToMetadataEnum(videoCodecMap(), compressorName, "VideoCodec");
}

} // namespace QorLib::Input
