// Clip comparison: frame alignment of a cut, neutralised variable metadata, JSON Patch based
// difference messages and per-frame checksums.
#include "Input/ClipComparison.h"

#include "Input/AudioMemory.h"
#include "Input/ChecksumVerification.h"
#include "Input/ComparisonDocuments.h"
#include "Utils/ThreadPool.h"
#include "Json/SchemaLookup.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <nlohmann/json.hpp>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

namespace QorLib::Input {

namespace {

using nlohmann::json;

constexpr const char* kNotNested = "Not all frames from source 1 are contained in source 2 or vice versa.";

struct Alignment {
    json document1; // the shorter clip's static document
    json document2;
    std::int64_t offset = 0; // A's start frame number minus B's
    std::int64_t frames = 0; // frames of the shorter clip
    bool possible = false;
    bool swapped = false; // document1 is B's
};

ComparedFrames framesOf(const StaticMetadata& metaA, const StaticMetadata& metaB) {
    ComparedFrames frames;
    frames.framesA = metaA.clipInfo.clipDuration;
    frames.framesB = metaB.clipInfo.clipDuration;
    const std::int64_t startA = metaA.clipInfo.clipStartFrameNumber;
    const std::int64_t startB = metaB.clipInfo.clipStartFrameNumber;
    const bool aIsShorter = frames.framesA <= frames.framesB;
    const std::int64_t shortStart = aIsShorter ? startA : startB;
    const std::int64_t shortDuration = aIsShorter ? frames.framesA : frames.framesB;
    const std::int64_t longStart = aIsShorter ? startB : startA;
    const std::int64_t longDuration = aIsShorter ? frames.framesB : frames.framesA;
    frames.nested = shortStart >= longStart && shortStart + shortDuration <= longStart + longDuration;
    if (frames.nested) {
        frames.count = shortDuration;
        (aIsShorter ? frames.firstB : frames.firstA) = shortStart - longStart;
    }
    return frames;
}

Alignment matchCutAClipB(IMetadataSource& a, IMetadataSource& b) {
    StaticMetadata metaA, metaB;
    a.staticMetadata(metaA);
    b.staticMetadata(metaB);
    Alignment result;
    result.document1 = metaA;
    result.document2 = metaB;
    const ComparedFrames frames = framesOf(metaA, metaB);
    result.offset = metaA.clipInfo.clipStartFrameNumber - metaB.clipInfo.clipStartFrameNumber;
    result.swapped = frames.framesA > frames.framesB;
    if (result.swapped)
        std::swap(result.document1, result.document2);
    const std::int64_t shortDuration = std::min(frames.framesA, frames.framesB);
    result.possible = frames.nested;
    result.frames = shortDuration;
    if (result.possible) {
        const char* clipInfo = JsonSchemaLookup::clipInfoJsonName();
        result.document1[clipInfo]["clipDuration"] = shortDuration;
        result.document2[clipInfo]["clipDuration"] = shortDuration;
        if (result.offset != 0) {
            auto& start = result.document2[clipInfo]["clipStartFrameNumber"];
            start = start.get<std::int64_t>() + std::llabs(result.offset);
        }
    }
    return result;
}

// Frame files (a path pattern) hold less than a clip container: no timecode track, often no
// creation time, none of the descriptors and defaults a container writes. Compared with a container
// (its copy), what only the container holds is no difference, and an empty text in the frame files
// is a value they do not know. Everything the frame files hold must still be equal.
enum class Side { none, a, b };

Side frameSequenceSide(std::string_view pathA, std::string_view pathB) {
    const bool a = pathA.find('%') != std::string_view::npos;
    const bool b = pathB.find('%') != std::string_view::npos;
    return a == b ? Side::none : a ? Side::a : Side::b;
}

void dropWhatOnlyTheContainerHolds(const json& sequence, json& container) {
    if (!sequence.is_object() || !container.is_object())
        return;
    for (auto it = container.begin(); it != container.end();) {
        const auto found = sequence.find(it.key());
        if (found == sequence.end() || found->is_null()) {
            it = container.erase(it);
            continue;
        }
        if (found->is_string() && found->get_ref<const std::string&>().empty() && it->is_string())
            *it = "";
        else
            dropWhatOnlyTheContainerHolds(*found, *it);
        ++it;
    }
}

// Frame numbers of index i in A and B.
std::pair<std::uint64_t, std::uint64_t> pairFrames(std::int64_t i, std::int64_t offset) {
    const auto absOffset = static_cast<std::uint64_t>(std::llabs(offset));
    const auto index = static_cast<std::uint64_t>(i);
    return offset < 0 ? std::pair{index + absOffset, index} : std::pair{index, index + absOffset};
}

void neutralizeVariableStaticMetadata(json& document) {
    document[JsonSchemaLookup::clipInfoJsonName()].erase("clipUMID");
    const char* mxf = JsonSchemaLookup::mxfGenericStaticJsonName();
    if (!document.contains(mxf))
        return;
    json& generic = document[mxf];
    generic.erase("nativeIdentificationList");
    // Which processing sub-descriptor a file has is the writer's layout: ours gives every copy one, also of
    // another writer's clip that had none. Its values are compared where the model holds them.
    generic.erase("nativePictureEssenceProcessingSubdescriptor");
    json& descriptor = generic["nativePictureEssenceDescriptor"];
    if (descriptor.is_object()) {
        descriptor.erase("imageStartOffset");
        descriptor.erase("imageEndOffset");
    }
    json& file = descriptor["file"];
    json& descriptorUl = file["descriptorUl"];
    if (descriptorUl == "ZORVRAW Picture Essence Descriptor")
        descriptorUl = "Picture Descriptor";
    json& container = file["essenceContainer"];
    if (container == "ZORVRAW Picture Essence Container")
        container = "ZORVRAW Frame-Wrapped Packed Essence Container";
    else if (container == "ZORVRAW HDE Picture Essence Container")
        container = "ZORVRAW Frame-Wrapped HDE-Encoded Essence Container";
}

std::string valueText(const json& value) {
    std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() >= 256)
        text = text.substr(0, 255) + "...\"";
    return text;
}

// One message per entry of the patch from document 1 to document 2: a value in both is "Replaced
// value <1> vs. <2>", a value only in document 1 "Added value <1>", one only in document 2
// "Removed <2>". Each message takes both values from its own path: pairing the entries of the two
// opposite patches by position would join unrelated paths whenever keys were both added and removed.
std::vector<std::string> getDiffMessagesVec(const json& document1, const json& document2) {
    const json patch = json::diff(document1, document2);
    std::vector<std::string> messages;
    messages.reserve(patch.size());
    for (const json& entry : patch) {
        const std::string op = entry.at("op").get<std::string>();
        const std::string path = entry.at("path").get<std::string>();
        std::string message;
        if (op == "replace")
            message = "Replaced value " + valueText(document1.at(json::json_pointer(path))) + " vs. " +
                      valueText(entry.at("value")) + " at";
        else if (op == "remove")
            message = "Added value " + valueText(document1.at(json::json_pointer(path))) + " at";
        else
            message = "Removed " + valueText(entry.at("value")) + " at";
        message += " path " + path + ".";
        messages.push_back(std::move(message));
    }
    return messages;
}

// The dynamic documents of one pair of frames, the first (after exchange) belonging to the clip
// that started later, its frame number moved onto the other clip's count.
std::vector<std::string> frameMetadataDiffs(DynamicMetadata first, DynamicMetadata second,
                                            std::int64_t offset, std::int64_t& key,
                                            Side sequence = Side::none) {
    if (offset < 0)
        std::swap(first, second);
    json document1 = first;
    json document2 = second;
    // After the exchange the first document is B's when the offset is negative.
    const bool firstIsA = offset >= 0;
    if (sequence == (firstIsA ? Side::a : Side::b))
        dropWhatOnlyTheContainerHolds(document1, document2);
    else if (sequence != Side::none)
        dropWhatOnlyTheContainerHolds(document2, document1);
    if (offset != 0)
        document1["frameNo"] = document1["frameNo"].get<std::int64_t>() + std::llabs(offset);
    key = document1["frameNo"].get<std::int64_t>();
    return getDiffMessagesVec(document1, document2);
}

void compareMetadataFrame(IMetadataSource& a, IMetadataSource& b, std::int64_t i, std::int64_t offset,
                          FrameDiffMap& frameDiffs, Side sequence) {
    const auto [frameA, frameB] = pairFrames(i, offset);
    DynamicMetadata metaA, metaB;
    a.dynamicMetadata(frameA, metaA);
    b.dynamicMetadata(frameB, metaB);
    std::int64_t key = 0;
    auto messages = frameMetadataDiffs(std::move(metaA), std::move(metaB), offset, key, sequence);
    if (!messages.empty())
        frameDiffs[key] = std::move(messages);
}

std::uint32_t imageChecksum(IImageSource& source, std::uint64_t frame) {
    std::vector<std::uint8_t> buffer(source.imageDataSize(frame));
    source.imageData(frame, buffer);
    return calculateCrc32(buffer, 0);
}

void compareVideoFrame(IImageSource& a, IImageSource& b, std::int64_t i, std::int64_t offset,
                       FrameDiffMap& frameDiffs) {
    const auto [frameA, frameB] = pairFrames(i, offset);
    const std::uint32_t crcA = imageChecksum(a, frameA), crcB = imageChecksum(b, frameB);
    if (crcA != crcB)
        frameDiffs[i].push_back("Video frame checksums " + checksumText(crcA) + " and " + checksumText(crcB) +
                                " do not match.");
}

std::uint32_t audioChecksum(IAudioSource& source, std::uint64_t frame) {
    AudioMemory memory(source, frame);
    if (memory.spans.empty())
        return 0;
    source.audioData(frame, memory.spans);
    std::uint32_t crc = 0;
    for (const auto& track : memory.spans)
        crc = calculateCrc32(track, crc);
    return crc;
}

void compareAudioFrame(IAudioSource& a, IAudioSource& b, std::int64_t i, std::int64_t offset,
                       FrameDiffMap& frameDiffs) {
    // Plain variables rather than a structured binding: the tasks below capture them, which clang
    // before 16 refuses for bindings.
    const auto frames = pairFrames(i, offset);
    const std::uint64_t frameA = frames.first, frameB = frames.second;
    std::uint32_t crcA = 0, crcB = 0;
    // The two clips are different sources, each read by one task; task_group::wait passes an
    // exception of either task on.
    processThreadPool().execute([&] {
        tbb::task_group group;
        group.run([&] { crcA = audioChecksum(a, frameA); });
        group.run([&] { crcB = audioChecksum(b, frameB); });
        group.wait();
    });
    if (crcA != crcB)
        frameDiffs[i].push_back("Audio frame checksums " + checksumText(crcA) + " and " + checksumText(crcB) +
                                " do not match.");
}

} // namespace

ComparedFrames comparedFrames(IMetadataSource& clipA, IMetadataSource& clipB) {
    StaticMetadata metaA, metaB;
    clipA.staticMetadata(metaA);
    clipB.staticMetadata(metaB);
    return framesOf(metaA, metaB);
}

VerifyResult compareClips(IClipSource& clipA, IClipSource& clipB, std::vector<std::string>& staticDiffs,
                          FrameDiffMap& frameDiffs, std::string* resultText, bool skipMetadata,
                          bool skipVideo, bool skipAudio) {
    frameDiffs.clear();
    Alignment alignment = matchCutAClipB(clipA, clipB);
    if (!alignment.possible) {
        frameDiffs[-1].push_back(kNotNested);
    } else {
        const Side sequence = frameSequenceSide(clipA.path(), clipB.path());
        if (!skipMetadata) {
            neutralizeVariableStaticMetadata(alignment.document1);
            neutralizeVariableStaticMetadata(alignment.document2);
            if (sequence == (alignment.swapped ? Side::b : Side::a))
                dropWhatOnlyTheContainerHolds(alignment.document1, alignment.document2);
            else if (sequence != Side::none)
                dropWhatOnlyTheContainerHolds(alignment.document2, alignment.document1);
            staticDiffs = getDiffMessagesVec(alignment.document1, alignment.document2);
        }
        frameDiffs.clear();
        for (std::int64_t i = 0; i < alignment.frames; ++i) {
            if (!skipMetadata)
                compareMetadataFrame(clipA, clipB, i, alignment.offset, frameDiffs, sequence);
            if (!skipVideo)
                compareVideoFrame(clipA, clipB, i, alignment.offset, frameDiffs);
            if (!skipAudio)
                compareAudioFrame(clipA, clipB, i, alignment.offset, frameDiffs);
        }
    }
    const bool identical = staticDiffs.empty() && frameDiffs.empty();
    if (resultText && !identical)
        *resultText = resultJson(clipA.path(), clipB.path(), staticDiffs, frameDiffs);
    return {identical && alignment.possible, alignment.possible};
}

bool compareMetadata(IMetadataSource& sourceA, IMetadataSource& sourceB,
                     std::vector<std::string>& staticDiffs, FrameDiffMap& frameDiffs) {
    frameDiffs.clear();
    Alignment alignment = matchCutAClipB(sourceA, sourceB);
    if (!alignment.possible) {
        frameDiffs[-1].push_back(kNotNested);
        return false;
    }
    neutralizeVariableStaticMetadata(alignment.document1);
    neutralizeVariableStaticMetadata(alignment.document2);
    staticDiffs = getDiffMessagesVec(alignment.document1, alignment.document2);
    frameDiffs.clear();
    // Sources are read by one thread at a time, so the records are read here, in order; only the
    // documents and their differences are built in parallel.
    const auto frames = static_cast<std::size_t>(alignment.frames);
    std::vector<DynamicMetadata> recordsA(frames), recordsB(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto [frameA, frameB] = pairFrames(static_cast<std::int64_t>(i), alignment.offset);
        sourceA.dynamicMetadata(frameA, recordsA[i]);
        sourceB.dynamicMetadata(frameB, recordsB[i]);
    }
    std::mutex mapMutex;
    processThreadPool().execute([&] {
        tbb::parallel_for(std::size_t{0}, frames, [&](std::size_t i) {
            std::int64_t key = 0;
            auto messages =
                frameMetadataDiffs(std::move(recordsA[i]), std::move(recordsB[i]), alignment.offset, key);
            if (!messages.empty()) {
                std::lock_guard lock(mapMutex);
                frameDiffs[key] = std::move(messages);
            }
        });
    });
    return staticDiffs.empty() && frameDiffs.empty();
}

bool compareVideoFrames(IClipSource& clipA, IClipSource& clipB, FrameDiffMap& frameDiffs) {
    frameDiffs.clear();
    const Alignment alignment = matchCutAClipB(clipA, clipB);
    if (!alignment.possible) {
        frameDiffs[-1].push_back(kNotNested);
        return false;
    }
    for (std::int64_t i = 0; i < alignment.frames; ++i)
        compareVideoFrame(clipA, clipB, i, alignment.offset, frameDiffs);
    return frameDiffs.empty();
}

bool compareAudioFrames(IClipSource& clipA, IClipSource& clipB, FrameDiffMap& frameDiffs) {
    frameDiffs.clear();
    const Alignment alignment = matchCutAClipB(clipA, clipB);
    if (!alignment.possible) {
        frameDiffs[-1].push_back(kNotNested);
        return false;
    }
    for (std::int64_t i = 0; i < alignment.frames; ++i)
        compareAudioFrame(clipA, clipB, i, alignment.offset, frameDiffs);
    return frameDiffs.empty();
}

} // namespace QorLib::Input
