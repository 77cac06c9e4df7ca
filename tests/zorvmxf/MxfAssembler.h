// Test-only MXF byte assembler: builds whole OP1a files field by field (partition packs, primer pack and
// header sets with the library's own key table labels, frame-wrapped content packages, an index table
// segment and the random index pack), so tests can make the maker's layouts FFmpeg does not write.
#pragma once

#include "zorvmxf/zorvmxf.h"

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace mxftest {

using Bytes = std::string;

inline void putBe(Bytes& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

inline Bytes be(uint64_t value, int bytes) {
    Bytes b;
    putBe(b, value, bytes);
    return b;
}

inline const zorvmxf_match_key_t& record(const char* name) {
    const zorvmxf_match_key_t* r = zorvmxf_key_from_item_name_get(name);
    if (!r)
        throw std::runtime_error(std::string("no key record named ") + name);
    return *r;
}

inline Bytes ulOf(const zorvmxf_match_key_t& r) {
    return Bytes(reinterpret_cast<const char*>(r.ul), 16);
}
inline Bytes ulOf(const char* name) {
    return ulOf(record(name));
}

// Key, 4-byte BER length, value.
inline Bytes klv(const Bytes& key, const Bytes& value) {
    Bytes b = key;
    b.push_back(static_cast<char>(0x83));
    putBe(b, value.size(), 3);
    return b + value;
}

inline Bytes uid(uint32_t n) {
    Bytes b(12, '\x11');
    putBe(b, n, 4);
    return b;
}

inline Bytes batch(const std::vector<Bytes>& elements, uint32_t elementSize = 16) {
    Bytes b = be(elements.size(), 4) + be(elementSize, 4);
    for (const Bytes& e : elements)
        b += e;
    return b;
}

inline Bytes rational(int32_t num, uint32_t den) {
    return be(static_cast<uint32_t>(num), 4) + be(den, 4);
}

// Local sets with 2-byte tags and lengths; items without a registered tag get one from the primer.
class HeaderBuilder {
public:
    // Adds a set; items are (display name, value) in order, the Instance UID first.
    void set(const char* setName, const Bytes& instance,
             const std::vector<std::pair<const char*, Bytes>>& items) {
        set(ulOf(setName), instance, items);
    }
    // The same under a key of its own (a set kind the key table has no record for).
    void set(const Bytes& key, const Bytes& instance,
             const std::vector<std::pair<const char*, Bytes>>& items) {
        Bytes value = item(record("Instance UID"), instance);
        for (const auto& [name, v] : items)
            value += item(record(name), v);
        sets_ += klv(key, value);
    }
    void raw(const Bytes& bytes) { sets_ += bytes; }
    // The primer tag of a label, registering it when new (for items whose labels are not key table records).
    uint16_t tagFor(const Bytes& ul) {
        for (const auto& [t, u] : primer_)
            if (u == ul)
                return t;
        primer_[next_] = ul;
        return next_++;
    }
    // A set whose items carry 4-byte BER lengths (ST 336 local set coding, key byte 6 = 0x13).
    void berSet(const char* setName, const Bytes& instance,
                const std::vector<std::pair<const char*, Bytes>>& items) {
        Bytes value = berItem(record("Instance UID"), instance);
        for (const auto& [name, v] : items)
            value += berItem(record(name), v);
        Bytes key = ulOf(setName);
        key[5] = 0x13;
        sets_ += klv(key, value);
    }

    Bytes bytes() const {
        Bytes entries;
        for (const auto& [tag, ul] : primer_)
            entries += be(tag, 2) + ul;
        return klv(ulOf(record("Primer Pack")), be(primer_.size(), 4) + be(18, 4) + entries) + sets_;
    }

private:
    Bytes berItem(const zorvmxf_match_key_t& r, const Bytes& value) {
        const Bytes two = item(r, value);
        return two.substr(0, 2) + "\x83" + be(value.size(), 3) + value;
    }
    Bytes item(const zorvmxf_match_key_t& r, const Bytes& value) {
        uint16_t tag = static_cast<uint16_t>((r.local_tag[0] << 8) | r.local_tag[1]);
        const Bytes ul = ulOf(r);
        for (const auto& [t, u] : primer_)
            if (u == ul)
                tag = t;
        if (tag == 0)
            tag = next_++;
        primer_[tag] = ul;
        return be(tag, 2) + be(value.size(), 2) + value;
    }

    std::map<uint16_t, Bytes> primer_;
    uint16_t next_ = 0x8000;
    Bytes sets_;
};

// What a content package holds in front of its picture: the maker's system item (metadata pack and a package
// metadata set with the UMID), nothing (bmx's OP-1a without a system item), a system item whose package
// metadata set is empty (bmx's, when it writes one) or a metadata pack without the set.
enum class SystemItem { Umid, None, EmptySet, PackOnly };

struct ClipSpec {
    int frames = 10;
    SystemItem systemItem = SystemItem::Umid;
    bool deltaEntries = true;  // false: the index has no delta entry array (bmx's picture-only clips)
    bool constantSize = false; // index without entries (edit unit byte count)
    std::function<uint32_t(int)> pictureSize; // bytes of frame n's picture payload
    int soundStreams = 2;
    uint32_t quantizationBits = 24;
    std::function<uint32_t(int)> samples; // samples per channel of frame n
    // Channels stream s interleaves in its elements (1 when unset).
    std::function<uint32_t(int)> streamChannels;
    // A fill item behind each sound element up to a multiple of this many bytes of it (none when 0).
    uint32_t soundKag = 0;
    // The streams whose elements frame n holds, in package order (every stream in its order when unset).
    std::function<std::vector<int>(int)> soundOrder;
    int32_t rateNum = 25;
    uint32_t rateDen = 1;
    uint32_t width = 64, height = 32;
    uint64_t runIn = 0;
    const char* container = "ZORVCORE Frame-Wrapped VBE Essence Container";
    const char* pictureElement = "ZORVCORE Picture Element";
    uint32_t bodyPartitions = 1;           // content packages split evenly over this many bodies
    std::vector<Bytes> containers;         // essence container labels of the partition packs, when given
    std::function<uint32_t(int)> dataSize; // bytes of frame n's data element value (RDD 55); none when unset
    Bytes afterData;                       // bytes written behind each data element
    bool unknownDuration = false;          // the header gives the duration as unknown (-1), as while writing
    // Adds sets to the header metadata and items to the picture descriptor.
    std::function<void(HeaderBuilder&, std::vector<std::pair<const char*, Bytes>>&)> extraHeader;
    std::vector<Bytes> moreFileDescriptors; // references the multiple descriptor lists behind the sound's
    // The index segment's delta entry array (count, element size, entries) as the file gives it.
    std::function<Bytes(const Bytes&)> deltaArray;
};

// Picture payload of frame n: recognisable bytes.
inline Bytes picturePayload(int n, uint32_t size) {
    Bytes b(size, '\0');
    for (uint32_t i = 0; i < size; ++i)
        b[i] = static_cast<char>((n * 31 + i * 7) & 0xff);
    return b;
}

inline Bytes soundPayload(int n, int channel, uint32_t bytes) {
    Bytes b(bytes, '\0');
    for (uint32_t i = 0; i < bytes; ++i)
        b[i] = static_cast<char>((n * 13 + channel * 101 + i) & 0xff);
    return b;
}

// Bytes a sound element of `size` bytes takes with the fill item behind it that pads it to a multiple of
// `kag` (ClipSpec::soundKag; none when 0 or a multiple already); a fill item needs its 20 bytes of key and
// length.
inline uint64_t paddedToKag(uint64_t size, uint32_t kag) {
    if (kag == 0 || size % kag == 0)
        return size;
    uint64_t gap = kag - size % kag;
    if (gap < 20)
        gap += kag;
    return size + gap;
}

// Other writers' sound: streams of `channels[s]` channels each (elements of different sizes), fill behind
// each element up to `kag` bytes of it (none: the elements move with the frame's sample count), at 25 or
// 29.97 frames a second.
inline ClipSpec mixedSound(const std::vector<uint32_t>& channels, uint32_t kag, bool ntsc) {
    ClipSpec spec;
    spec.frames = 7;
    spec.soundStreams = static_cast<int>(channels.size());
    spec.streamChannels = [channels](int s) { return channels[static_cast<size_t>(s)]; };
    spec.soundKag = kag;
    spec.samples = [](int) { return 1920u; };
    if (ntsc) {
        spec.rateNum = 30000;
        spec.rateDen = 1001;
        spec.samples = [](int n) { return (n % 5) % 2 == 0 ? 1602u : 1601u; };
    }
    return spec;
}

// The delta entry array as FFmpeg writes it: each sound element placed as if it had the first one's size
// (that of frame 0 of `spec`, whose samples and streams are set).
inline std::function<Bytes(const Bytes&)> placedAsIfAllWereTheFirst(const ClipSpec& spec) {
    const uint64_t first = paddedToKag(
        20 + uint64_t{spec.samples(0)} * (spec.quantizationBits / 8) * spec.streamChannels(0), spec.soundKag);
    return [first, streams = spec.soundStreams](const Bytes& array) {
        Bytes out = array;
        for (int s = 0; s < streams; ++s) // behind the system item's and the picture's entries
            out.replace(8 + 6 * (2 + static_cast<size_t>(s)) + 2, 4, be(first * static_cast<uint64_t>(s), 4));
        return out;
    };
}

struct AssembledClip {
    Bytes file;
    std::vector<uint64_t> cpOffsets; // file positions of the content packages
    std::vector<uint64_t> cpLengths; // their lengths
    Bytes umid;
};

inline Bytes partitionPack(uint8_t kind, uint8_t status, uint64_t self, uint64_t previous, uint64_t footer,
                           uint64_t headerBytes, uint64_t indexBytes, uint32_t indexSid, uint32_t bodySid,
                           const std::vector<Bytes>& containers) {
    Bytes key = ulOf(zorvmxf_key_generic_partition_pack);
    key[13] = static_cast<char>(kind);
    key[14] = static_cast<char>(status);
    Bytes v = be(1, 2) + be(3, 2) + be(1, 4) + be(self, 8) + be(previous, 8) + be(footer, 8) +
              be(headerBytes, 8) + be(indexBytes, 8) + be(indexSid, 4) + be(0, 8) + be(bodySid, 4) +
              Bytes("\x06\x0e\x2b\x34\x04\x01\x01\x01\x0d\x01\x02\x01\x01\x01\x09\x00", 16) +
              batch(containers);
    return klv(key, v);
}

// A random index pack around the given entries (12 bytes each), with its overall length at the end.
inline Bytes randomIndexPack(const Bytes& entries, uint64_t claimedValueLength = 0) {
    const uint64_t valueLength = claimedValueLength ? claimedValueLength : entries.size() + 4;
    const Bytes head = ulOf(zorvmxf_key_random_index_pack) + Bytes("\x83", 1) + be(valueLength, 3) + entries;
    return head + be(head.size() + 4, 4);
}

// The file without its random index pack.
inline Bytes withoutRandomIndexPack(const Bytes& file) {
    const uint64_t length = (uint64_t(uint8_t(file[file.size() - 4])) << 24) |
                            (uint64_t(uint8_t(file[file.size() - 3])) << 16) |
                            (uint64_t(uint8_t(file[file.size() - 2])) << 8) | uint8_t(file[file.size() - 1]);
    return file.substr(0, file.size() - length);
}

inline AssembledClip assembleClip(ClipSpec spec) {
    if (!spec.pictureSize)
        spec.pictureSize = [&](int n) {
            return spec.constantSize ? 1000u : 900u + 37u * static_cast<uint32_t>(n % 5);
        };
    if (!spec.samples)
        spec.samples = [](int) { return 1920u; };
    if (!spec.streamChannels)
        spec.streamChannels = [](int) { return 1u; };
    if (!spec.soundOrder)
        spec.soundOrder = [&](int) {
            std::vector<int> all;
            for (int s = 0; s < spec.soundStreams; ++s)
                all.push_back(s);
            return all;
        };
    const uint32_t bytesPerSample = spec.quantizationBits / 8;
    AssembledClip clip;
    clip.umid =
        Bytes("\x06\x0a\x2b\x34\x01\x01\x01\x05\x01\x01\x0d\x13\x13\x00\x00\x00", 16) + Bytes(16, '\x42');

    std::vector<Bytes> containers = spec.containers;
    if (containers.empty()) {
        containers.push_back(ulOf(spec.container));
        if (spec.soundStreams > 0)
            containers.push_back(ulOf("SMPTE AES Audio Stream (Frame Wrapped) Track"));
        if (spec.dataSize)
            containers.push_back(ulOf("Supplemental Data Essence Container"));
    }

    // Header metadata.
    HeaderBuilder h;
    const Bytes prefaceId = uid(1), identId = uid(2), storageId = uid(3), mpId = uid(4), spId = uid(5),
                mdId = uid(6), pictureId = uid(7), tcId = uid(8), ecdId = uid(9);
    const Bytes date = be(0x07e5010203040500ull, 8);
    h.set("Preface Set", prefaceId,
          {{"Batch/Array of Identifications", batch({identId})}, {"Content Storage", storageId}});
    h.set("Identification Set", identId, {{"This Generation UID", uid(100)}});
    h.set("Content Storage Structural Metadata Set", storageId,
          {{"Packages", batch({mpId, spId})}, {"EssenceContainer Data", batch({ecdId})}});
    h.set("Material Package", mpId,
          {{"Package UID", clip.umid}, {"Package Creation Date", date}, {"Package Modified Date", date}});
    h.set("Structural Metadata Timecode Component", tcId,
          {{"Structural Component Duration",
            be(spec.unknownDuration ? ~0ull : static_cast<uint64_t>(spec.frames), 8)},
           {"Start Timecode", be(90000, 8)},
           {"Drop Frame Flag", be(0, 1)},
           {"Rounded Timecode Base",
            be(static_cast<uint64_t>((spec.rateNum + spec.rateDen - 1) / spec.rateDen), 2)}});
    h.set("Structural Metadata: Source Package Descriptor", spId,
          {{"Package UID", clip.umid}, {"Source Package Descriptor", mdId}});
    std::vector<Bytes> descriptors = {pictureId};
    for (int s = 0; s < spec.soundStreams; ++s)
        descriptors.push_back(uid(20 + s));
    descriptors.insert(descriptors.end(), spec.moreFileDescriptors.begin(), spec.moreFileDescriptors.end());
    h.set("Multiple Descriptor", mdId, {{"File Descriptors", batch(descriptors)}});
    std::vector<std::pair<const char*, Bytes>> pictureItems = {
        {"Picture Essence Stored Width", be(spec.width, 4)},
        {"Picture Essence Stored Height", be(spec.height, 4)},
        {"File Descriptor Sample Rate", rational(spec.rateNum, spec.rateDen)},
        {"CDCI Component Depth", be(12, 4)},
        {"Picture Essence Coding", ulOf(spec.container)}};
    if (spec.extraHeader)
        spec.extraHeader(h, pictureItems);
    if (spec.dataSize)
        h.set("Supplemental Data Essence Descriptor", uid(40),
              {{"File Descriptor Linked Track ID", be(4, 4)},
               {"File Descriptor Sample Rate", rational(spec.rateNum, spec.rateDen)},
               {"File Descriptor Essence Container", ulOf("Supplemental Data Essence Container")},
               {"Sub-descriptors", batch({})}});
    h.set("Picture Descriptor", pictureId, pictureItems);
    for (int s = 0; s < spec.soundStreams; ++s) {
        h.set("AES3 Sound Essence Descriptor", uid(20 + s),
              {{"Generic Sound Essence Locked/Unlocked", be(1, 1)},
               {"Generic Sound Essence Audio Ref Level", be(0, 1)},
               {"Sample Block Alignment", be(bytesPerSample * spec.streamChannels(s), 2)},
               {"Average Bytes Per Second", be(48000 * bytesPerSample * spec.streamChannels(s), 4)},
               {"Channel Status Mode", be(1, 4) + be(1, 4) + be(2, 1)},
               {"Fixed Channel Status Data", be(1, 4) + be(24, 4) + Bytes(24, '\x85')},
               {"File Descriptor Sample Rate", rational(48000, 1)},
               {"Generic Sound Essence Quantization Bits", be(spec.quantizationBits, 4)}});
    }
    h.set("Essence Container Structural Metadata Set", ecdId,
          {{"BodySID", be(1, 4)}, {"IndexSID", be(2, 4)}});
    const Bytes header = h.bytes();

    // Content packages.
    const Bytes systemKey = ulOf("System Metadata Pack");
    const Bytes packageKey = ulOf("Package Metadata Set");
    Bytes pictureKey = ulOf(spec.pictureElement);
    Bytes soundKey = ulOf("AES3 Audio Frame Wrapping");
    std::vector<Bytes> packages;
    std::vector<uint32_t> soundSlice;
    // Where the first package's sound elements lie from the first one on, per stream, and where they end.
    std::vector<uint32_t> firstPlaces(static_cast<size_t>(std::max(spec.soundStreams, 0)), 0);
    uint32_t firstSoundEnd = 0;
    for (int n = 0; n < spec.frames; ++n) {
        Bytes system(57, '\0');
        system[0] = 0x5c;
        system[5] = static_cast<char>((n >> 8) & 0xff);
        system[6] = static_cast<char>(n & 0xff);
        Bytes cp;
        if (spec.systemItem != SystemItem::None)
            cp += klv(systemKey, system);
        if (spec.systemItem == SystemItem::Umid)
            cp += klv(packageKey, Bytes("\x83\x00\x20", 3) + clip.umid);
        else if (spec.systemItem == SystemItem::EmptySet)
            cp += klv(packageKey, Bytes());
        cp += klv(pictureKey, picturePayload(n, spec.pictureSize(n)));
        soundSlice.push_back(static_cast<uint32_t>(cp.size()));
        for (const int s : spec.soundOrder(n)) {
            if (n == 0)
                firstPlaces[static_cast<size_t>(s)] = static_cast<uint32_t>(cp.size()) - soundSlice[0];
            Bytes key = soundKey;
            key[15] = static_cast<char>(s + 1);
            const Bytes element =
                klv(key, soundPayload(n, s, spec.samples(n) * bytesPerSample * spec.streamChannels(s)));
            cp += element;
            const uint64_t padded = paddedToKag(element.size(), spec.soundKag);
            if (padded != element.size())
                cp += klv(ulOf(zorvmxf_key_fill_item), Bytes(padded - element.size() - 20, '\0'));
        }
        if (n == 0)
            firstSoundEnd = static_cast<uint32_t>(cp.size()) - soundSlice[0];
        if (spec.dataSize)
            cp += klv(ulOf("Supplemental Data Element"), Bytes(spec.dataSize(n), '\x5d')) + spec.afterData;
        packages.push_back(cp);
    }

    // Index segment: delta entries for system item, picture and each sound channel.
    const uint32_t systemSize = spec.systemItem == SystemItem::None       ? 0
                                : spec.systemItem == SystemItem::PackOnly ? 16 + 4 + 57
                                : spec.systemItem == SystemItem::EmptySet ? 16 + 4 + 57 + 16 + 4
                                                                          : 16 + 4 + 57 + 16 + 4 + 35;
    Bytes deltas;
    uint32_t deltaCount = 1 + static_cast<uint32_t>(spec.soundStreams);
    if (spec.systemItem != SystemItem::None) {
        deltas += be(0, 1) + be(0, 1) + be(0, 4);
        ++deltaCount;
    }
    deltas += be(0, 1) + be(0, 1) + be(systemSize, 4);
    for (int s = 0; s < spec.soundStreams; ++s) {
        const uint32_t relative = firstPlaces[static_cast<size_t>(s)];
        if (spec.constantSize)
            deltas += be(0, 1) + be(0, 1) + be(soundSlice[0] + relative, 4);
        else
            deltas += be(0, 1) + be(1, 1) + be(relative, 4);
    }
    if (spec.dataSize) {
        const uint32_t relative = firstSoundEnd;
        deltas += be(0, 1) + be(spec.constantSize ? 0 : 1, 1) +
                  be(spec.constantSize ? soundSlice[0] + relative : relative, 4);
        ++deltaCount;
    }
    auto segmentItem = [](const char* name, const Bytes& value) {
        const zorvmxf_match_key_t& r = record(name);
        return Bytes(reinterpret_cast<const char*>(r.local_tag), 2) + be(value.size(), 2) + value;
    };
    Bytes segment = segmentItem("Instance UID", uid(50)) +
                    segmentItem("Index Edit Rate", rational(spec.rateNum, spec.rateDen)) +
                    segmentItem("Index Start Position", be(0, 8)) +
                    segmentItem("Index Duration", be(static_cast<uint64_t>(spec.frames), 8)) +
                    segmentItem("Edit Unit Byte Count", be(spec.constantSize ? packages[0].size() : 0, 4)) +
                    segmentItem("IndexSID", be(2, 4)) + segmentItem("BodySID", be(1, 4)) +
                    segmentItem("Slice Count", be(spec.constantSize ? 0 : 1, 1));
    if (spec.deltaEntries) {
        const Bytes array = be(deltaCount, 4) + be(6, 4) + deltas;
        segment += segmentItem("Delta Entry Array", spec.deltaArray ? spec.deltaArray(array) : array);
    }

    // Bodies: packages split evenly; stream offsets count essence bytes only.
    const uint32_t bodies = std::max<uint32_t>(1, spec.bodyPartitions);
    const int perBody = (spec.frames + static_cast<int>(bodies) - 1) / static_cast<int>(bodies);
    if (!spec.constantSize) {
        Bytes entries;
        uint64_t stream = 0;
        for (int n = 0; n < spec.frames; ++n) {
            entries += be(0, 1) + be(0, 1) + be(0x80, 1) + be(stream, 8) + be(soundSlice[n], 4);
            stream += packages[n].size();
        }
        segment += segmentItem("Index Entry Array", be(spec.frames, 4) + be(15, 4) + entries);
    }
    const Bytes index = klv(ulOf(zorvmxf_key_index_table), segment);

    Bytes file;
    const Bytes headerPackProbe =
        partitionPack(2, 4, 0, 0, 0, header.size(), 0, 0, 0, containers); // size only
    uint64_t position = headerPackProbe.size() + header.size();
    std::vector<uint64_t> bodyOffsets;
    std::vector<Bytes> bodyBytes;
    for (uint32_t b = 0; b < bodies; ++b) {
        bodyOffsets.push_back(position);
        Bytes essence;
        for (int n = static_cast<int>(b) * perBody;
             n < std::min(spec.frames, static_cast<int>(b + 1) * perBody); ++n) {
            clip.cpOffsets.push_back(spec.runIn + position + headerPackProbe.size() + essence.size());
            clip.cpLengths.push_back(packages[n].size());
            essence += packages[n];
        }
        const Bytes pack =
            partitionPack(3, 4, position, b == 0 ? 0 : bodyOffsets[b - 1], 0, 0, 0, 0, 1, containers);
        bodyBytes.push_back(pack + essence);
        position += bodyBytes.back().size();
    }
    const uint64_t footer = position;
    file += partitionPack(2, 4, 0, 0, footer, header.size(), 0, 0, 0, containers) + header;
    for (uint32_t b = 0; b < bodies; ++b) {
        Bytes body = bodyBytes[b];
        const Bytes fixed = partitionPack(3, 4, bodyOffsets[b], b == 0 ? 0 : bodyOffsets[b - 1], footer, 0, 0,
                                          0, 1, containers);
        file += fixed + body.substr(fixed.size());
    }
    file +=
        partitionPack(4, 4, footer, bodyOffsets.back(), footer, 0, index.size(), 2, 0, containers) + index;
    Bytes rip = be(0, 4) + be(0, 8);
    for (uint64_t o : bodyOffsets)
        rip += be(1, 4) + be(o, 8);
    rip += be(0, 4) + be(footer, 8);
    clip.file = Bytes(spec.runIn, '\0') + file + randomIndexPack(rip);
    return clip;
}

// Triad layout: per segment of `segmentFrames` frames an essence, an index and a metadata partition (variable
// size: essence first; constant size: index first), then a footer repeating the header metadata and every
// index segment. Built from the single-body clip of the same spec.
inline AssembledClip assembleTriadClip(ClipSpec spec, int segmentFrames) {
    spec.bodyPartitions = 1;
    spec.runIn = 0;
    AssembledClip flat = assembleClip(spec);
    const Bytes& f = flat.file;
    auto klvSize = [&](size_t at) {
        return 20 + ((uint64_t(uint8_t(f[at + 17])) << 16) | (uint64_t(uint8_t(f[at + 18])) << 8) |
                     uint8_t(f[at + 19]));
    };
    const uint64_t packSize = klvSize(0);
    const uint64_t bodyOffset = flat.cpOffsets[0] - packSize;
    const Bytes header = f.substr(packSize, bodyOffset - packSize);
    Bytes footerKey = ulOf(zorvmxf_key_generic_partition_pack).substr(0, 13) + "\x04";
    const uint64_t footer = f.rfind(footerKey);
    std::vector<Bytes> packages;
    for (size_t n = 0; n < flat.cpOffsets.size(); ++n)
        packages.push_back(
            f.substr(flat.cpOffsets[n],
                     (n + 1 < flat.cpOffsets.size() ? flat.cpOffsets[n + 1] : footer) - flat.cpOffsets[n]));
    // Items of the single index segment, by local tag.
    const uint64_t indexAt = footer + packSize;
    std::map<uint16_t, Bytes> items;
    for (uint64_t at = indexAt + 20; at + 4 <= indexAt + klvSize(indexAt);) {
        const uint16_t tag = static_cast<uint16_t>((uint8_t(f[at]) << 8) | uint8_t(f[at + 1]));
        const uint64_t length = (uint8_t(f[at + 2]) << 8) | uint8_t(f[at + 3]);
        items[tag] = f.substr(at + 4, length);
        at += 4 + length;
    }
    auto tagOf = [](const char* name) {
        const zorvmxf_match_key_t& r = record(name);
        return static_cast<uint16_t>((r.local_tag[0] << 8) | r.local_tag[1]);
    };
    auto item = [&](const char* name, const Bytes& value) {
        return be(tagOf(name), 2) + be(value.size(), 2) + value;
    };
    const int frames = spec.frames;
    const int segmentCount = (frames + segmentFrames - 1) / segmentFrames;
    std::vector<Bytes> segments;
    for (int k = 0; k < segmentCount; ++k) {
        const int first = k * segmentFrames;
        const int count = std::min(segmentFrames, frames - first);
        Bytes v =
            item("Instance UID", uid(200 + k)) + item("Index Edit Rate", items[tagOf("Index Edit Rate")]) +
            item("Index Start Position", be(first, 8)) + item("Index Duration", be(count, 8)) +
            item("Edit Unit Byte Count", items[tagOf("Edit Unit Byte Count")]) + item("IndexSID", be(2, 4)) +
            item("BodySID", be(1, 4)) + item("Slice Count", items[tagOf("Slice Count")]) +
            item("Delta Entry Array", items[tagOf("Delta Entry Array")]);
        if (!spec.constantSize)
            v += item("Index Entry Array",
                      be(count, 4) + be(15, 4) +
                          items[tagOf("Index Entry Array")].substr(8 + 15 * first, 15 * count));
        segments.push_back(klv(ulOf(zorvmxf_key_index_table), v));
    }
    std::vector<Bytes> containers = {ulOf(spec.container)};
    if (spec.soundStreams > 0)
        containers.push_back(ulOf("SMPTE AES Audio Stream (Frame Wrapped) Track"));
    // Body partitions and what follows each pack; their offsets are known once all sizes are.
    struct Part {
        uint64_t headerBytes, indexBytes;
        uint32_t indexSid, bodySid;
        Bytes content;
    };
    std::vector<Part> parts;
    AssembledClip out;
    out.umid = flat.umid;
    for (int k = 0; k < segmentCount; ++k) {
        Bytes essence;
        for (int n = k * segmentFrames; n < std::min(frames, (k + 1) * segmentFrames); ++n)
            essence += packages[n];
        const Part e{0, 0, 0, 1, essence}, i{0, segments[k].size(), 2, 0, segments[k]};
        if (spec.constantSize) {
            parts.push_back(i);
            parts.push_back(e);
        } else {
            parts.push_back(e);
            parts.push_back(i);
        }
        if (k + 1 < segmentCount)
            parts.push_back(Part{header.size(), 0, 0, 0, header});
    }
    Bytes allSegments;
    for (const Bytes& seg : segments)
        allSegments += seg;
    std::vector<uint64_t> offsets;
    uint64_t position = packSize + header.size();
    for (const Part& part : parts) {
        offsets.push_back(position);
        position += packSize + part.content.size();
    }
    const uint64_t footerOffset = position;
    Bytes file = partitionPack(2, 4, 0, 0, footerOffset, header.size(), 0, 0, 0, containers) + header;
    for (size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        file += partitionPack(3, 4, offsets[i], i ? offsets[i - 1] : 0, footerOffset, part.headerBytes,
                              part.indexBytes, part.indexSid, part.bodySid, containers) +
                part.content;
    }
    file += partitionPack(4, 4, footerOffset, offsets.back(), footerOffset, header.size(), allSegments.size(),
                          2, 0, containers) +
            header + allSegments;
    // Package positions: each essence partition's packages follow its pack.
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].bodySid == 0)
            continue;
        uint64_t at = offsets[i] + packSize;
        const int k = static_cast<int>(out.cpOffsets.size()) / segmentFrames;
        for (int n = k * segmentFrames; n < std::min(frames, (k + 1) * segmentFrames); ++n) {
            out.cpOffsets.push_back(at);
            out.cpLengths.push_back(packages[n].size());
            at += packages[n].size();
        }
    }
    Bytes rip = be(0, 4) + be(0, 8);
    for (size_t i = 0; i < parts.size(); ++i)
        rip += be(parts[i].bodySid, 4) + be(offsets[i], 8);
    rip += be(0, 4) + be(footerOffset, 8);
    out.file = file + randomIndexPack(rip);
    return out;
}

} // namespace mxftest
