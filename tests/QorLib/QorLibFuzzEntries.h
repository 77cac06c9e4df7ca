// The ways hostile bytes reach QorLib's readers, shared by the libFuzzer targets and the test that replays
// their corpus of past findings: a QuickTime movie, a raw frame file (alone and as a sequence), a look file
// or .cube text and an HDE-coded picture. Each entry reads everything a caller can ask for; only the
// library's own error may come out, anything else escapes to the caller (the fuzzer reports it).
#pragma once

#include "ClipReading.h"
#include "FuzzScratch.h"
#include "Input/CvrSource.h"
#include "Input/QuicktimeSource.h"
#include "Look/LookFile.h"
#include "Metadata/Sdk/ColorSpace.h"
#include "Result.h"

#include <CodexHde/HdeDecoder.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qorfuzz {

// A folder of this process for the sources that read by path, emptied at exit.
inline const std::filesystem::path& scratch() {
    static const kbtest::FuzzScratch folder("kb-fuzz-");
    return folder.path();
}

inline std::string writeScratch(const std::string& name, const uint8_t* data, size_t size) {
    const auto path = scratch() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path.string();
}

// Static metadata, the dynamic metadata list, then for the first frames the picture, the sound and the
// frame's record, each as a caller sizes them.
inline void readClip(QorLib::Input::IClipSource& source) {
    using namespace QorLib;
    StaticMetadata meta;
    source.staticMetadata(meta);
    const std::uint64_t frames = std::min<std::uint64_t>(source.frameCount(), 8);
    for (std::uint64_t f = 0; f < frames; ++f) {
        try {
            DynamicMetadata out;
            kbtest::readFrame(source, f, out);
            source.dynamicMetadata(f, out);
        } catch (const ErrorValue&) {
        }
    }
    try {
        (void)source.dynamicMetadata();
    } catch (const ErrorValue&) {
    }
}

inline int quicktime(const uint8_t* data, size_t size) {
    const std::string path = writeScratch("clip.mov", data, size);
    try {
        QorLib::Input::QuicktimeSource source(path);
        readClip(source);
    } catch (const QorLib::ErrorValue&) {
    }
    return 0;
}

// The bytes as a single frame file, then as both frames of a two-file sequence.
inline int cvr(const uint8_t* data, size_t size) {
    const std::string single = writeScratch("single.cvr", data, size);
    writeScratch("seq/F_0000000.cvx", data, size);
    writeScratch("seq/F_0000001.cvx", data, size);
    for (const std::string& path : {single, (scratch() / "seq" / "F_%07d.cvx").string()}) {
        try {
            QorLib::Input::CvrSource source(path, true);
            readClip(source);
        } catch (const QorLib::ErrorValue&) {
        }
    }
    return 0;
}

// KLK2/KLK4 by tag, anything else as .cube text; what parses is written back both ways.
inline int look(const uint8_t* data, size_t size) {
    using namespace QorLib;
    const ByteSpan bytes(data, size);
    try {
        const Look::Format format = Look::LookFile::lookFileFormat(bytes);
        namespace S = Sdk::SupportedColorSpaces;
        const Sdk::LookDescriptor parsed =
            format == Look::Format::Cube
                ? Look::LookFile::parseCube(bytes, S::gmx4_d65_kurv4(), S::rec709_d65_bt1886())
                : Look::LookFile::parseZorvLook(bytes);
        (void)Look::LookFile::createZorvLookFile(parsed);
        (void)Look::LookFile::extractCubeLuts(parsed, true);
    } catch (const ErrorValue&) {
    }
    return 0;
}

// The HDE stand-in's header and band table; pictures up to 16 million photosites are decoded too (larger
// ones are within the format and would only measure the allocator).
inline int hde(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::uint32_t native = data[0] % 3;
    const std::uint32_t type = codex_hde_native_image_type_to_16bit(native);
    codex_hde_decode_ctx* ctx = nullptr;
    if (codex_hde_decode_ctx_new(&ctx, data + 1, size - 1, type, 2) != CODEX_HDE_OK)
        return 0;
    std::uint32_t width = 0, height = 0;
    if (codex_hde_decode_image_size(ctx, &width, &height) == CODEX_HDE_OK &&
        std::uint64_t{width} * height <= (16u << 20)) {
        std::vector<std::uint8_t> picture(codex_hde_decode_sizeof_output_buffer(type, width, height));
        for (std::uint32_t job = 0; job < 2; ++job)
            (void)codex_hde_decode_do(ctx, picture.data(), picture.size(), job);
    }
    codex_hde_decode_destroy(ctx);
    return 0;
}

} // namespace qorfuzz
