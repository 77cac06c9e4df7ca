// The header partition pack of an MXF file, read to say why a clip is not read: its essence container labels,
// or a file that ends before its header metadata does.
#include "Input/MxfEssenceLabels.h"

#include "Input/QuicktimeBytes.h"
#include "Metadata/Converter/MxfConverterUtils.h"

#include "zorvmxf/zorvmxf.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace QorLib::Input {

namespace {

// The header partition pack's key up to its kind: the two bytes behind say open or closed, complete or not.
const std::span<const std::uint8_t> kHeaderPack(zorvmxf_key_header_partition_pack.ul, 14);
constexpr std::size_t kPackFixed = 88; // the pack's value up to and including the label batch's header

enum class Kind { Picture, ReadPicture, Sound, Data, Generic };

// The generic container labels (06.0e.2b.34.04.01.01.vv.0d.01.03.01.02.mm...) by their mapping byte mm.
struct Mapping {
    std::uint8_t mapping;
    Kind kind;
    const char* coding; // of a picture that is not read
};
constexpr Mapping kMappings[] = {
    {0x01, Kind::Picture, "MPEG-2 (D-10)"},
    {0x02, Kind::Picture, "DV"},
    {0x03, Kind::Picture, "D-11"},
    {0x04, Kind::Picture, "MPEG-2"},
    {0x05, Kind::Picture, "uncompressed"},
    {0x06, Kind::Sound, nullptr}, // AES3 and Broadcast Wave
    {0x0a, Kind::Sound, nullptr}, // A-law
    {0x0c, Kind::Picture, "JPEG 2000"},
    {0x0d, Kind::Data, nullptr}, // VBI lines
    {0x0e, Kind::Data, nullptr}, // ancillary data
    {0x0f, Kind::Picture, "AVC (H.264)"},
    {0x10, Kind::Picture, "AVC (H.264)"},
    {0x11, Kind::Picture, "DNxHD (VC-3)"},
    {0x12, Kind::Picture, "VC-1"},
    {0x13, Kind::Data, nullptr},        // timed text
    {0x1c, Kind::ReadPicture, nullptr}, // ProRes
    {0x22, Kind::ReadPicture, nullptr}, // ZORVRAW
    {0x26, Kind::Data, nullptr},        // supplemental data
    {0x27, Kind::ReadPicture, nullptr}, // ZORVCORE
    {0x7f, Kind::Generic, nullptr},     // several wrappings in one container: says nothing of its own
};

std::optional<Mapping> mappingOf(const std::uint8_t* label) {
    constexpr std::array<std::uint8_t, 7> prefix{0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01};
    constexpr std::array<std::uint8_t, 5> generic{0x0d, 0x01, 0x03, 0x01, 0x02};
    if (std::equal(prefix.begin(), prefix.end(), label) &&
        std::equal(generic.begin(), generic.end(), label + 8))
        for (const Mapping& m : kMappings)
            if (m.mapping == label[13])
                return m;
    // The maker's older raw picture labels lie outside the generic family.
    for (const zorvmxf_match_key_t* own :
         {&zorvmxf_key_zorvraw_picture_essence_container, &zorvmxf_key_zorvraw_hde_picture_essence_container})
        if (zorvmxf_check_key(label, own) == 0)
            return Mapping{0, Kind::ReadPicture, nullptr};
    return std::nullopt;
}

// Where the header partition pack's value begins in `head`, and its length; `value` is 0 when the bytes end
// before the value (or its length takes more than 8 bytes).
struct PackPlace {
    std::size_t value;
    std::uint64_t length;
};

std::optional<PackPlace> findHeaderPack(std::span<const std::uint8_t> head) {
    const std::size_t searched = std::min(head.size(), kMxfRunIn + kHeaderPack.size());
    const auto key = std::search(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(searched),
                                 kHeaderPack.begin(), kHeaderPack.end());
    const std::size_t at = static_cast<std::size_t>(key - head.begin());
    if (at >= searched)
        return std::nullopt;
    if (head.size() - at < 17)
        return PackPlace{0, 0};
    // The length's own bytes must all be in `head` before it is read.
    const std::uint8_t first = head[at + 16];
    std::uint64_t length = 0;
    std::uint32_t lengthSize = 0;
    if (((first & 0x80) && (first & 0x7f) > head.size() - at - 17) ||
        zorvmxf_parse_length(head.data() + at + 16, &length, &lengthSize) != 0)
        return PackPlace{0, 0};
    return PackPlace{at + 16 + lengthSize, length};
}

// The header partition pack's value and the number of essence container labels behind its fixed part, all
// within `head`; none when the bytes do not hold them.
std::optional<std::pair<const std::uint8_t*, std::uint64_t>> labelBatch(std::span<const std::uint8_t> head) {
    const std::optional<PackPlace> place = findHeaderPack(head);
    if (!place || place->value == 0 || head.size() - place->value < kPackFixed)
        return std::nullopt;
    const std::uint8_t* pack = head.data() + place->value;
    const std::uint64_t count = readBe32(pack + 80);
    if (readBe32(pack + 84) != 16 || count > (head.size() - place->value - kPackFixed) / 16)
        return std::nullopt;
    return std::pair{pack, count};
}

} // namespace

std::string unreadableMxfReason(std::span<const std::uint8_t> head) {
    const auto batch = labelBatch(head);
    if (!batch)
        return {};
    const auto [pack, count] = *batch;
    bool picture = false, sound = false, data = false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t* label = pack + kPackFixed + 16 * i;
        const std::optional<Mapping> m = mappingOf(label);
        if (!m)
            return "this clip's essence container label " + toUlString(UlView(label, 16)) +
                   " is none this reader knows (clips of ZORVRAW, ZORVCORE or ProRes pictures are read)";
        if (m->kind == Kind::Picture)
            return std::string("this clip's picture coding, ") + m->coding +
                   ", is not supported (clips of ZORVRAW, ZORVCORE or ProRes pictures are read)";
        picture = picture || m->kind == Kind::ReadPicture;
        sound = sound || m->kind == Kind::Sound;
        data = data || m->kind == Kind::Data;
    }
    if (!picture && sound)
        return "this clip has no picture track; it holds sound only";
    if (!picture && data)
        return "this clip has no picture track";
    // A picture that is read, in the header partition (Body SID set) with no body partition behind it.
    if (picture && readBe32(pack + 60) != 0)
        return "this clip keeps its essence in the header partition, a layout that is not read";
    return {};
}

std::string unreadPictureCoding(std::span<const std::uint8_t> head) {
    const auto batch = labelBatch(head);
    for (std::uint64_t i = 0; batch && i < batch->second; ++i)
        if (const std::optional<Mapping> m = mappingOf(batch->first + kPackFixed + 16 * i);
            m && m->kind == Kind::Picture)
            return m->coding;
    return {};
}

bool beginsAsMxf(std::span<const std::uint8_t> head) {
    return findHeaderPack(head).has_value();
}

std::string cutShortMxfReason(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
    const std::string nothing = ": it was cut short before its first frame and holds no frame to recover";
    if (fileSize == 0)
        return "the file is empty";
    const std::string ends = "the file ends at byte " + std::to_string(fileSize);
    // A file shorter than the pack's key that begins as that key does.
    if (head.size() == fileSize && fileSize < kHeaderPack.size() &&
        std::equal(head.begin(), head.end(), kHeaderPack.begin()))
        return ends + ", inside its header partition pack" + nothing;
    const std::optional<PackPlace> place = findHeaderPack(head);
    if (!place)
        return {};
    if (place->value == 0 || head.size() - place->value < kPackFixed)
        return head.size() == fileSize ? ends + ", inside its header partition pack" + nothing
                                       : std::string();
    // The header metadata, primer pack and fill included, ends the header byte count behind the pack.
    const std::uint64_t headerBytes = readBe64(head.data() + place->value + 32);
    if (place->length > UINT64_MAX / 2 || headerBytes > UINT64_MAX / 2)
        return {};
    const std::uint64_t packEnd = place->value + place->length;
    if (headerBytes == 0 || fileSize >= packEnd + headerBytes)
        return {};
    return ends + ", inside its header metadata (which runs to byte " +
           std::to_string(packEnd + headerBytes) + ")" + nothing;
}

} // namespace QorLib::Input
