// The local sets of an MXF file as other readers parse them: every set's items fill it exactly and none ends
// with an empty item, and every strong reference of the header metadata names a set that is there.
#pragma once

#include "MxfKlv.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kbtest {

// What other readers cannot take in the file's bytes, one sentence each; empty when nothing.
//
// bmx's MXFDump reads an item's 2-byte length only while more than 2 bytes of the set are left, so a set
// whose last item is empty ends in "superfluous bytes" for it; ffmpeg reports a strong reference it cannot
// resolve. Partitions, primer packs and sets are walked KLV by KLV over the whole file.
inline std::vector<std::string> mxfLocalSetFaults(const std::string& bytes) {
    std::vector<std::string> faults;
    std::string primer;              // the entries of the metadata's primer pack: tag and label
    std::set<std::string> instances; // instance UIDs of the metadata's sets
    std::vector<std::pair<std::uint64_t, std::string>> references;
    auto endOfMetadata = [&] {
        for (const auto& [at, uid] : references)
            if (instances.count(uid) == 0)
                faults.push_back("set at " + std::to_string(at) + ": strong reference to no set");
        instances.clear();
        references.clear();
    };
    // The label the primer gives a local tag (empty when none).
    auto labelOf = [&](const std::string& tag) {
        for (std::size_t at = 8; at + 18 <= primer.size(); at += 18)
            if (primer.compare(at, 2, tag) == 0)
                return primer.substr(at + 2, 16);
        return std::string();
    };
    auto byte = [&](std::uint64_t at) { return static_cast<unsigned char>(bytes[at]); };
    std::uint64_t at = bytes.find(kPartitionPackPrefix);
    while (at != std::string::npos && at + 17 <= bytes.size()) {
        if (bytes.compare(at, 4, "\x06\x0e\x2b\x34") != 0) {
            faults.push_back("no key at " + std::to_string(at));
            break;
        }
        const Klv item = klvAt(bytes, at);
        if (item.end() > bytes.size())
            break; // a file cut short ends inside its last KLV
        const std::string value = bytes.substr(at + item.header, item.length);
        if (keyIs(bytes, item, kPartitionPackPrefix)) {
            if (byte(at + 13) == 0x05) {
                endOfMetadata();
                primer = value;
            } else {
                endOfMetadata();
            }
        } else if (byte(at + 4) == 0x02 && byte(at + 5) == 0x53) {
            // Items of 2-byte tags and 2-byte lengths.
            std::uint64_t item = 0, last = 1;
            while (value.size() - item >= 4) {
                const std::string tag = value.substr(item, 2);
                last = static_cast<unsigned char>(value[item + 2]) << 8 |
                       static_cast<unsigned char>(value[item + 3]);
                if (last > value.size() - item - 4)
                    break;
                const std::string content = value.substr(item + 4, last);
                const std::string label = labelOf(tag);
                if (tag == std::string("\x3c\x0a", 2))
                    instances.insert(content);
                // Strong references: one (06.01.01.04.02) or a batch or array of them (.05, .06).
                else if (label.size() == 16 && label.compare(8, 4, "\x06\x01\x01\x04") == 0) {
                    const auto kind = static_cast<unsigned char>(label[12]);
                    if (kind == 0x02 && content.size() == 16)
                        references.emplace_back(at, content);
                    else if ((kind == 0x05 || kind == 0x06) && content.size() >= 8)
                        for (std::uint64_t r = 8; r + 16 <= content.size(); r += 16)
                            references.emplace_back(at, content.substr(r, 16));
                }
                item += 4 + last;
            }
            if (item != value.size())
                faults.push_back("set at " + std::to_string(at) + ": " + std::to_string(value.size() - item) +
                                 " bytes that are no item");
            else if (!value.empty() && last == 0)
                faults.push_back("set at " + std::to_string(at) + ": its last item is empty");
        }
        at = item.end();
    }
    endOfMetadata();
    return faults;
}

} // namespace kbtest
