// The ways hostile bytes reach Kestrelbay's own readers, shared by the libFuzzer targets and the test that
// replays their corpus of past findings: a .cube LUT, the sidecar texts (Sony NonRealTimeMeta, IMF/DCP
// XML, Kinefinity slate), still-image headers (DPX, OpenEXR, DNG) and the settings file. Each entry reads the
// bytes as the application does; what the reader promises to throw is caught, anything else escapes to the
// caller.
#pragma once

#include "FuzzScratch.h"
#include "Services/Pipeline/ImageProperties.h"
#include "Services/Sidecars/IMFAndDCPXMLParser.h"
#include "Services/Sidecars/KinefinitySlateParser.h"
#include "Services/Sidecars/SonyNonRealTimeMetaParser.h"
#include "Services/Stills/CubeLUT.h"
#include "Support/ReportFileError.h"
#include "Support/SettingsBackend.h"

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QString>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace appfuzz {

// A parsed table must hold exactly size^3 entries, each a finite number: the preview indexes it by the size
// alone and turns every entry into a byte.
inline int cube(const uint8_t* data, size_t size) {
    try {
        const kb::CubeLUT lut =
            kb::CubeLUT::parse(std::string_view(reinterpret_cast<const char*>(data), size));
        const auto n = static_cast<std::uint64_t>(lut.size());
        if (lut.size() < 2 || n >= (1u << 21) || lut.data().size() != n * n * n * 4) // 2^21: 2^63 entries
            std::abort();
        for (const float v : lut.data())
            if (!std::isfinite(v))
                std::abort();
    } catch (const kb::ReportFileError&) {
    }
    return 0;
}

// Every sidecar parser over the same bytes; they promise to throw nothing.
inline int sidecar(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)kb::SonyNonRealTimeMetaParser::candidates(bytes);
    (void)kb::IMFAndDCPXMLParser::candidates(bytes);
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (kb::KinefinitySlateParser::canParse(text))
        (void)kb::KinefinitySlateParser::candidates(text);
    return 0;
}

// The first byte picks the kind by extension (DPX, OpenEXR, DNG); the rest is the file.
inline int imageHeader(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static const char* const extensions[] = {"dpx", "exr", "dng"};
    static const kbtest::FuzzScratch folder("kb-fuzz-image-");
    const auto file = folder.path() / (std::string("frame.") + extensions[data[0] % 3]);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    const kb::ImageProperties::Size found = kb::ImageProperties::imageProperties(file);
    if (found.width.has_value() != found.height.has_value() ||
        (found.width && (*found.width < 1 || *found.height < 1)))
        std::abort();
    std::filesystem::remove(file);
    return 0;
}

// The bytes as the settings file: every key the file holds is read as each kind, then one setting is
// written. A file that reads keeps what it held beside the new setting; one that does not is set aside;
// either way the new setting reads back from the file.
inline int settings(const uint8_t* data, size_t size) {
    static int run = 0;
    const auto folder =
        std::filesystem::temp_directory_path() / ("kb-fuzz-settings-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // A new name each time: QSettings keeps the files it read in a cache keyed by name.
    const auto file = folder / ("Kestrelbay-" + std::to_string(++run) + ".cbor");
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const QString path = QString::fromStdString(file.string());

    QStringList keys = {QStringLiteral("SoftwareUpdate.feedURL"), QStringLiteral("Fuzz.written")};
    const QCborValue root =
        QCborValue::fromCbor(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QCborMap map = root.toMap();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it.key().isString())
            keys << it.key().toString();
    {
        kb::QSettingsBackend backend(path);
        for (const QString& key : keys) {
            (void)backend.object(key);
            (void)backend.data(key);
            (void)backend.string(key);
            (void)backend.stringArray(key);
            (void)backend.integer(key);
            (void)backend.number(key);
        }
        backend.setInteger(QStringLiteral("Fuzz.written"), 7);
    }
    if (kb::QSettingsBackend(path).integer(QStringLiteral("Fuzz.written")) != 7)
        std::abort();
    std::filesystem::remove_all(folder);
    return 0;
}

} // namespace appfuzz
