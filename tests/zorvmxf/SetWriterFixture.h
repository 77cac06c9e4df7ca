// Test-only writing file for the header set writers: a write state filled by hand, a primer pack built from
// the library's primer lists, a walker over written sets and a splice of written header metadata into an
// assembled clip, so that the reading code can parse what the writers produced.
#pragma once

#include "MxfAssembler.h"
#include "MxfTestSource.h"
#include "write/HeaderWriters.h"
#include "write/WriteState.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace setwriter {

using mxftest::Bytes;

// The UMID of mxftest::assembleClip, so that written header metadata fits an assembled clip.
inline Bytes clipUmid() {
    return Bytes("\x06\x0a\x2b\x34\x01\x01\x01\x05\x01\x01\x0d\x13\x13\x00\x00\x00", 16) + Bytes(16, '\x42');
}

struct WritingFile {
    std::unique_ptr<zorvmxf_write_state> state = std::make_unique<zorvmxf_write_state>();
    std::unique_ptr<zorvmxf_file_t> file = std::make_unique<zorvmxf_file_t>();
    std::vector<uint8_t> primer = std::vector<uint8_t>(64 * 1024);
    uint32_t primerEntries = 0;
    uint64_t primerLength = 0;
    std::vector<uint8_t> out = std::vector<uint8_t>(4 * 1024 * 1024);

    WritingFile() {
        mxftest::initLibrary();
        file->flags = zorvmxf_flags::writing;
        file->write_state = state.get();
        file->static_slot = -1;
        const Bytes umid = clipUmid();
        std::memcpy(state->file.umid, umid.data(), 32);
        state->file.body_sid = 1;
        state->file.index_sid = 2;
        const uint8_t stamp[8] = {0x07, 0xea, 0x0c, 0x10, 0x16, 0x00, 0x00, 0x00};
        std::memcpy(state->file.creation_time, stamp, 8);
        std::memcpy(state->file.modification_time, stamp, 8);
        state->config.essence_state |= zw_essence_state::timecode_descriptor;
        state->config.timecode.rate = {25, 1};
        state->config.timecode.rounded_timecode_base = 25;
        state->header.next_uid_index = 9;
        buildPrimer({&zorvmxf_standard_primerpack_entries, &zorvmxf_prores_additional_primerpack_entries,
                     &zorvmxf_zorvraw_additional_primerpack_entries_old,
                     &zorvmxf_mpeg_additional_primerpack_entries,
                     &zorvmxf_dli_additional_primerpack_entries_rdd61,
                     &zorvmxf_zorvraw_additional_primerpack_entries_rdd54,
                     &zorvmxf_zorvraw_additional_primerpack_entries_rdd55,
                     &zorvmxf_mxf_live_metadata_primerpack_entries});
    }
    WritingFile(const WritingFile&) = delete;
    WritingFile& operator=(const WritingFile&) = delete;

    // Primer pack value (count, 18, entries) from the given lists; the file looks its tags up there.
    void buildPrimer(const std::vector<const zw_primer_list*>& lists) {
        zorvmxf_byte_range_t range{primer.data() + 8, primer.size() - 8};
        uint16_t next = 0x8000;
        primerEntries = 0;
        for (const zw_primer_list* l : lists) {
            const int64_t r = zorvmxf_add_primer_pack_list(&range, l->records, l->count, &next);
            if (r > 0)
                primerEntries += static_cast<uint32_t>(r / 18);
        }
        zorvmxf_put_be32(primer.data(), primerEntries);
        zorvmxf_put_be32(primer.data() + 4, 18);
        primerLength = 8 + uint64_t{primerEntries} * 18;
        file->primer = primer.data();
    }

    Bytes primerPack() const {
        return mxftest::klv(mxftest::ulOf(zorvmxf_key_primer_pack),
                            Bytes(reinterpret_cast<const char*>(primer.data()), primerLength));
    }

    zw_config& config() { return state->config; }

    // Writes one set through the set frame; the bytes land in `written`.
    int64_t write(const zorvmxf_match_key_t& key, int32_t uidIndex, zw_set_context* ctx, Bytes* written) {
        zorvmxf_byte_range_t range{out.data(), out.size()};
        const int64_t r = zorvmxf_write_generic_structure(file.get(), &range, &key, uidIndex, ctx);
        if (r > 0 && written != nullptr)
            *written = Bytes(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(r));
        return r;
    }

    // The header metadata sets in the header writer's order (without primer pack).
    int64_t writeHeaderSets(Bytes* written) {
        const zw_config& c = state->config;
        Bytes all, part;
        zw_set_context ctx{};
        int64_t r = write(zorvmxf_key_preface_set, zw_uid::preface, &ctx, &part);
        if (r < 0)
            return r;
        all += part;
        for (uint32_t k = 0; k <= c.identification_list.count; ++k) {
            zw_set_context id{};
            id.data = k < c.identification_list.count ? &c.identification_list.identification[k]
                                                      : &c.identification;
            if ((r = write(zorvmxf_key_identification_set, static_cast<int32_t>(7 + 2 * k), &id, &part)) < 0)
                return r;
            all += part;
        }
        if ((r = write(zorvmxf_key_content_storage_md_set, zw_uid::content_storage, &ctx, &part)) < 0)
            return r;
        all += part;
        if ((r = write(zorvmxf_key_essence_container_md_set, zw_uid::essence_container_data, &ctx, &part)) <
            0)
            return r;
        all += part;
        state->header.next_uid_index = 9 + 2 * c.identification_list.count;
        for (auto tree : {zorvmxf_write_material_package_tree, zorvmxf_write_source_package_tree}) {
            zorvmxf_byte_range_t range{out.data(), out.size()};
            if ((r = tree(file.get(), &range)) < 0)
                return r;
            all += Bytes(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(r));
        }
        *written = all;
        return static_cast<int64_t>(all.size());
    }
};

// One local item of a written set.
struct Item {
    uint16_t tag = 0;
    Bytes value;
};

// One written set: its key, whether it uses BER item lengths, its items in order.
struct Set {
    Bytes key;
    bool ber = false;
    std::vector<Item> items;
    const zorvmxf_match_key_t* record = nullptr;

    const Item* find(uint16_t tag) const {
        for (const Item& i : items)
            if (i.tag == tag)
                return &i;
        return nullptr;
    }
    Bytes instanceUid() const {
        const Item* i = find(0x3c0a);
        return i ? i->value : Bytes();
    }
    std::string name() const { return record && record->item_name ? record->item_name : "?"; }
};

inline uint64_t beN(const Bytes& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

// Splits written bytes into sets (4-byte BER set lengths) and items (2-byte or 4-byte BER lengths).
inline std::vector<Set> parseSets(const Bytes& bytes) {
    std::vector<Set> sets;
    size_t p = 0;
    while (p + 20 <= bytes.size()) {
        Set s;
        s.key = bytes.substr(p, 16);
        s.ber = static_cast<uint8_t>(s.key[5]) == 0x13;
        Bytes lookup = s.key;
        lookup[5] = 0x53;
        s.record = zorvmxf_key_from_ul_get(reinterpret_cast<const uint8_t*>(lookup.data()));
        const uint64_t length = beN(bytes, p + 17, 3);
        const Bytes value = bytes.substr(p + 20, length);
        size_t q = 0;
        while (q + (s.ber ? 6 : 4) <= value.size()) {
            Item item;
            item.tag = static_cast<uint16_t>(beN(value, q, 2));
            const uint64_t l = s.ber ? beN(value, q + 3, 3) : beN(value, q + 2, 2);
            const size_t h = s.ber ? 6 : 4;
            item.value = value.substr(q + h, l);
            s.items.push_back(item);
            q += h + l;
        }
        sets.push_back(s);
        p += 20 + length;
    }
    return sets;
}

// The primer tag of a key record in the file's primer pack.
inline uint16_t tagOf(WritingFile& w, const zorvmxf_match_key_t& key) {
    const uint8_t* tag = nullptr;
    zorvmxf_get_local_tag(w.file.get(), &tag, &key, 1);
    return static_cast<uint16_t>((tag[0] << 8) | tag[1]);
}
inline uint16_t tagOf(WritingFile& w, const char* name) {
    return tagOf(w, *zorvmxf_key_from_item_name_get(name));
}

inline Bytes derivedUid(uint32_t index) {
    const Bytes umid = clipUmid();
    uint8_t uid[16];
    zorvmxf_derive_instance_uid(reinterpret_cast<const uint8_t*>(umid.data()), index, uid);
    return Bytes(reinterpret_cast<const char*>(uid), 16);
}

// Strong references of written sets that name no written set: every 16-byte value, or element of a batch of
// 16-byte elements, that has the form of an Instance UID derived from the clip UMID (bytes 1 to 5 of its
// material number) must be the Instance UID of a written set. This Generation UIDs (3c.09) name no set and
// are skipped.
inline std::vector<std::string> unresolvedReferences(const std::vector<Set>& sets) {
    const Bytes material = clipUmid().substr(16);
    std::vector<Bytes> uids;
    for (const Set& s : sets)
        uids.push_back(s.instanceUid());
    std::vector<std::string> unresolved;
    for (const Set& s : sets) {
        for (const Item& i : s.items) {
            if (i.tag == 0x3c0a || i.tag == 0x3c09)
                continue;
            std::vector<Bytes> refs;
            if (i.value.size() == 16) {
                refs.push_back(i.value);
            } else if (i.value.size() >= 8 && beN(i.value, 4, 4) == 16) {
                for (uint64_t k = 0; k < beN(i.value, 0, 4) && 8 + 16 * (k + 1) <= i.value.size(); ++k)
                    refs.push_back(i.value.substr(8 + 16 * k, 16));
            }
            for (const Bytes& r : refs)
                if (r.compare(1, 5, material, 1, 5) == 0 &&
                    std::find(uids.begin(), uids.end(), r) == uids.end())
                    unresolved.push_back(s.name() + " tag " + std::to_string(i.tag));
        }
    }
    return unresolved;
}

// Replaces the header metadata (primer pack and sets) of an assembled clip by `metadata`, padded with a fill
// item to the assembled header's length, which must be larger by at least 20 bytes (pad the assembled header
// with ClipSpec::extraHeader).
inline bool spliceHeader(Bytes& file, const Bytes& metadata) {
    const uint64_t packValue = beN(file, 17, 3);
    const size_t start = 20 + packValue;
    const uint64_t headerBytes = beN(file, 20 + 32, 8);
    if (metadata.size() + 20 > headerBytes)
        return false;
    const Bytes fillKey("\x06\x0e\x2b\x34\x01\x01\x01\x02\x03\x01\x02\x10\x01\x00\x00\x00", 16);
    const Bytes fill = mxftest::klv(fillKey, Bytes(headerBytes - metadata.size() - 20, '\0'));
    file.replace(start, headerBytes, metadata + fill);
    return true;
}

// A raw fill set for ClipSpec::extraHeader, making the assembled header `bytes` larger.
inline Bytes headerPadding(size_t bytes) {
    const Bytes fillKey("\x06\x0e\x2b\x34\x01\x01\x01\x02\x03\x01\x02\x10\x01\x00\x00\x00", 16);
    return mxftest::klv(fillKey, Bytes(bytes, '\0'));
}

} // namespace setwriter
