// Raw frame-file headers and look-LUT blocks for the header converter tests, built by byte offset.
#pragma once

#include "Logger.h"

#include <ZorvImageSdk/Metadata/Structural/RawHeader.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace QorLib::Testing {

// A header the image SDK translates: every other field unset (0xFF).
inline ZorvRawMeta::ZorvFileHeaderV3 validRawHeader() {
    ZorvRawMeta::ZorvFileHeaderV3 h;
    h.setU32(0x04, 0x78563412);
    h.setU32(0x08, 4096);
    h.setU32(0x0C, 3);
    h.setU32(0x14, 4448);
    h.setU32(0x18, 3096);
    h.setU32(0x58, 4);
    h.setU32(0x164, 4);
    return h;
}

// Writes the text's bytes; the rest of the field keeps its bytes (0xFF ends the text as 0x00 does).
inline void setText(ZorvRawMeta::ZorvFileHeaderV3& h, std::size_t offset, const std::string& text) {
    h.setBytes(offset, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

struct LookLutBlockSpec {
    std::uint32_t meshPoints = 33;
    std::uint32_t scalingFactor = 65535;
    std::uint16_t storageFormat = 0;
    std::string lutFileName = "Look_A.cube";
    std::string lutName = "look.rec2020.rec1886";
    std::optional<std::vector<std::uint8_t>> design;
    std::optional<std::string> note;
};

inline void putU32(std::vector<std::uint8_t>& b, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        b[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Root record, LUT chunk (header and a 33-point ramp), design data and note, in this order.
inline std::vector<std::uint8_t> lookLutBlock(const LookLutBlockSpec& spec = {}) {
    constexpr std::size_t root = 192;
    constexpr std::size_t chunk = 12 + 33 * 33 * 33 * 3 * 2;
    const std::size_t designSize = spec.design ? spec.design->size() : 0;
    const std::size_t noteSize = spec.note ? spec.note->size() : 0;
    std::vector<std::uint8_t> b(root + chunk + designSize + noteSize, 0);
    std::memcpy(b.data(), "CVRLUT3D", 8);
    std::memcpy(b.data() + 36, spec.lutFileName.data(), spec.lutFileName.size());
    std::memcpy(b.data() + 100, spec.lutName.data(), spec.lutName.size());
    putU32(b, 164, root);
    putU32(b, 168, chunk);
    putU32(b, 172, spec.design ? static_cast<std::uint32_t>(root + chunk) : 0xFFFFFFFF);
    putU32(b, 176, static_cast<std::uint32_t>(designSize));
    putU32(b, 180, spec.note ? static_cast<std::uint32_t>(root + chunk + designSize) : 0xFFFFFFFF);
    putU32(b, 184, static_cast<std::uint32_t>(noteSize));
    putU32(b, root, spec.meshPoints);
    putU32(b, root + 4, spec.scalingFactor);
    b[root + 10] = static_cast<std::uint8_t>(spec.storageFormat);
    b[root + 11] = static_cast<std::uint8_t>(spec.storageFormat >> 8);
    for (std::size_t i = root + 12; i < root + chunk; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7);
    if (spec.design)
        std::memcpy(b.data() + root + chunk, spec.design->data(), designSize);
    if (spec.note)
        std::memcpy(b.data() + root + chunk + designSize, spec.note->data(), noteSize);
    return b;
}

// Collects what the library logs while it is installed.
class LogRecorder : public ILogListener {
public:
    LogRecorder() { setGlobalLogListener(this); }
    ~LogRecorder() override { setGlobalLogListener(nullptr); }
    void log(LogLevel level, const char* message, const char*, std::int32_t) override {
        entries.push_back({level, message});
    }
    struct Entry {
        LogLevel level;
        std::string text;
    };
    std::vector<Entry> entries;
};

} // namespace QorLib::Testing
