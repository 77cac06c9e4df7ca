// The ways hostile bytes reach qor-cmd's own readers, shared by the libFuzzer targets, their seed program and
// the test that replays their corpus of past findings: a job file or a metadata overrides file, and a dump
// directory. Each entry reads the bytes as qor-cmd does; only the library's own error may come out, anything
// else escapes to the caller (the fuzzer reports it).
#pragma once

#include "FuzzScratch.h"
#include "Input/Overrides.h"
#include "Input/StaticOverrider.h"
#include "QorCmd/CliSchema.h"
#include "QorCmd/DumpLayout.h"
#include "QorCmd/DumpReader.h"
#include "QorCmd/Job.h"
#include "QorCmd/ValidateJson.h"
#include "Result.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qorcmdfuzz {

// A folder of this process for the readers that read by path, emptied at exit.
inline const std::filesystem::path& scratch() {
    static const kbtest::FuzzScratch folder("kb-fuzz-qorcmd-");
    return folder.path();
}

// The first byte picks the file: even, a job file as qor-cmd's --cli reads it; odd, a metadata overrides
// file. A job that reads is written back; what qor-cmd writes must pass the schema and read back the same.
// Overrides that read are applied twice to a clip with a display rectangle; the second changes nothing.
inline int jobOrOverrides(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        try {
            QorCmd::validateJson(text, QorCmd::cliSchemaJson);
        } catch (const QorLib::ErrorValue&) {
            return 0;
        }
        const auto document = nlohmann::ordered_json::parse(text);
        nlohmann::ordered_json written{{"jobs", nlohmann::ordered_json::array()}};
        for (const auto& entry : document.at("jobs")) {
            QorCmd::Job job;
            try {
                job = QorCmd::from_json<QorCmd::Job>(entry);
            } catch (const QorLib::ErrorValue&) {
                continue;
            }
            written["jobs"].push_back(QorCmd::to_json(job));
            if (QorCmd::from_json<QorCmd::Job>(written["jobs"].back()) != job)
                std::abort();
        }
        QorCmd::validateJson(written.dump(), QorCmd::cliSchemaJson);
        return 0;
    }
    try {
        QorLib::Input::StaticOverrider overrider;
        overrider.setOverrides(*QorLib::Input::overridesFromJson(text));
        QorLib::StaticMetadata metadata;
        metadata.imageSize.displayRect.width = 1920;
        metadata.imageSize.displayRect.height = 1080;
        metadata.imageSize.displayRect.aspectRatio = "16/9";
        overrider.override(metadata);
        const QorLib::StaticMetadata once = metadata;
        overrider.override(metadata);
        if (!(metadata == once))
            std::abort();
    } catch (const QorLib::ErrorValue&) {
    }
    return 0;
}

// A dump directory packed into one input: parts, each led by kDumpPart and a letter naming it ('m' the
// metadata file, 'v' the next picture frame, 'a' and 'b' the next frame of the first and second sound
// track); a part with another letter is left out.
inline constexpr std::string_view kDumpPart = "\x01KBDUMP";

inline std::string packDumpPart(char kind, std::string_view body) {
    return std::string(kDumpPart) + kind + std::string(body);
}

inline void unpackDump(std::string_view bytes, const std::filesystem::path& dir) {
    namespace L = QorLib::DumpLayout;
    std::map<char, int> next;
    for (size_t at = bytes.find(kDumpPart); at != std::string_view::npos;) {
        const size_t begin = at + kDumpPart.size();
        const size_t end = bytes.find(kDumpPart, begin);
        const std::string_view part = bytes.substr(begin, end == std::string_view::npos ? end : end - begin);
        at = end;
        if (part.empty())
            continue;
        std::filesystem::path file;
        if (part[0] == 'm') {
            file = dir / L::kMetadataFile;
        } else if (part[0] == 'v' || part[0] == 'a' || part[0] == 'b') {
            char name[32];
            std::snprintf(name, sizeof name, L::kFramePattern, next[part[0]]++);
            file = dir / (part[0] == 'v' ? std::string(L::kVideoTrack) : L::audioTrackName(part[0] - 'a')) /
                   name;
        } else {
            continue;
        }
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(part.data() + 1, static_cast<std::streamsize>(part.size() - 1));
    }
}

// Static metadata, the record list, then for the first frames the picture, the sound and the frame's
// record, each as a caller sizes them.
inline int dump(const uint8_t* data, size_t size) {
    using namespace QorLib;
    const auto dir = scratch() / "dump";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    unpackDump(std::string_view(reinterpret_cast<const char*>(data), size), dir);
    try {
        Input::DumpReader source(dir.string());
        (void)source.imageEssenceType();
        (void)source.audioEssenceType();
        if (source.hasStaticMetadata()) {
            StaticMetadata meta;
            source.staticMetadata(meta);
        }
        const std::uint64_t frames = std::min<std::uint64_t>(source.frameCount(), 8);
        for (std::uint64_t f = 0; f < frames; ++f) {
            try {
                std::vector<std::uint8_t> image(source.imageDataSize(f));
                std::vector<std::vector<std::uint8_t>> channels;
                for (std::uint16_t t = 0; t < source.audioTrackCount(); ++t)
                    channels.emplace_back(source.audioDataSize(f, t));
                std::vector<span<std::uint8_t>> spans(channels.begin(), channels.end());
                DynamicMetadata out;
                source.frameData(f, image, spans, out);
            } catch (const ErrorValue&) {
            }
        }
        (void)source.dynamicMetadata();
    } catch (const ErrorValue&) {
    }
    return 0;
}

} // namespace qorcmdfuzz
