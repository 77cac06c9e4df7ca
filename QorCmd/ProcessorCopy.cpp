// Copy mode: each clip rewritten frame by frame into its output, optionally cut to a frame range.
#include "FileRange.h"
#include "HostMemBlock.h"
#include "Input/AudioMemory.h"
#include "Metadata/MetadataUtils.h"
#include "QorCmd/ClipRun.h"
#include "QorCmd/Logger.h"
#include "QorCmd/Processor.h"
#include "Result.h"
#include "Utils/LargeBuffer.h"

#include <vector>

namespace QorCmd {

namespace {

// False when the recipe's start lies past the clip's end: nothing written. `output` is the output's
// name as the user gave it (the writer writes it staged).
bool processClip(const Recipe& recipe, QorLib::Input::IClipSource& source,
                 QorLib::Output::IClipFileWriter& writer, const std::string& output) {
    QorLib::StaticMetadata metadata;
    source.staticMetadata(metadata);
    std::uint64_t start = 0;
    std::uint64_t duration = 0;
    if (!tryGetStartAndDuration(metadata, start, duration, recipe, source.path(), output))
        return false;
    if (recipe.skipAudio)
        metadata.audio.reset();
    if (QorLib::imageEssenceType(metadata.clipInfo.videoCodec) == QorLib::ImageEssenceType::ZorvCoreCbe)
        metadata.application.cbeImageSize = static_cast<std::int64_t>(source.imageDataSize(0));

    writer.open(metadata);
    // Pictures the source can name as a run of its file go file to file, copied by the kernel where the
    // two files allow; the others pass through this buffer, which the source fills completely, so it is
    // never cleared.
    bool fileToFile = true;
    QorLib::LargeBytes image;
    std::uint64_t imageCapacity = 0;
    for (std::uint64_t frame = start; frame < start + duration; ++frame) {
        QorLib::DynamicMetadata record;
        source.dynamicMetadata(frame, record);

        std::optional<QorLib::Input::AudioMemory> audio;
        std::vector<QorLib::span<const std::uint8_t>> tracks;
        if (metadata.audio && !recipe.skipAudio) {
            audio.emplace(source, frame);
            source.audioData(frame, audio->spans);
            tracks.assign(audio->spans.begin(), audio->spans.end());
        }
        record.frameNo -= static_cast<std::int64_t>(start);

        QorLib::FileRange range;
        fileToFile = fileToFile && source.imageDataRange(frame, range) &&
                     writer.pushFromFile(frame - start, range, tracks, record, metadata);
        if (fileToFile)
            continue;

        const std::uint64_t size = source.imageDataSize(frame);
        if (size > imageCapacity) {
            image = QorLib::makeLargeBytes(static_cast<std::size_t>(size));
            imageCapacity = size;
        }
        source.imageData(frame, {image.get(), static_cast<std::size_t>(size)});
        writer.push(frame - start, std::make_shared<QorLib::HostMemBlock>(image.get(), size), tracks, record,
                    metadata);
    }
    writer.close();
    return true;
}

} // namespace

void Processor::copy() {
    if (recipe.videoCodec)
        QORLIB_THROW(
            QorLib::ErrorCode::INVALID_ARGUMENT,
            "The 'video-codec' argument is not supported in 'copy' mode. Use 'process' mode instead.");

    for (auto& [source, writer] : sourceSinkPairs) {
        logInfo("copying " + std::string(source->path()) + " to " + outputPath(writer));
        const std::string staged(writer->path());
        bool complete = false;
        try {
            checkSourceForUnknownMxfLabels(source.get());
            refuseUnreadTracks(source.get(), true, !recipe.skipAudio);
            complete = processClip(recipe, *source, *writer, outputPath(writer));
        } catch (const std::exception& e) {
            failClip("copy failed with: ", e, writer, errorExitReason, staging);
        }
        finishOutput(writer, staged, complete);
    }
}

} // namespace QorCmd
