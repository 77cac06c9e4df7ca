// Export mode: each clip's metadata, audio and looks written out as plain files.
#include "HostMemBlock.h"
#include "Input/AudioMemory.h"
#include "Metadata/MetadataUtils.h"
#include "QorCmd/ClipRun.h"
#include "QorCmd/DumpWriter.h"
#include "QorCmd/Processor.h"
#include "Utils/IoUtils.h"
#include "Json/JsonUtils.h"

#include <vector>

namespace QorCmd {

namespace {

// False when the recipe's start lies past the clip's end: nothing written. `output` is the output's
// name as the user gave it (the writer writes it staged).
bool exportClip(const Recipe& recipe, QorLib::Input::IClipSource& source,
                QorLib::Output::IClipFileWriter& writer, const std::string& output) {
    checkSourceForUnknownMxfLabels(&source);
    // An export holds the clip's metadata, sound and looks, never its pictures or data tracks: only sound
    // it cannot read is a loss.
    refuseUnreadTracks(&source, false, !recipe.skipAudio);
    QorLib::StaticMetadata metadata;
    source.staticMetadata(metadata);
    // File names are bytes; the exported JSON is UTF-8 with odd bytes written as "\xHH".
    QorLib::fillJsonHeader(metadata, QorLib::JsonUtils::validUtf8Text(source.path()), "QOR CMD", "1.0.0");

    // A WAV file named as the output is the one thing asked for: a clip without sound cannot give it, and
    // the run must not end as if it had been written.
    const bool wavOutput = QorLib::isWavExt(QorLib::getExtension(output));
    if (wavOutput && (!metadata.audio || metadata.audio->audioChannels <= 0))
        QORLIB_THROW(QorLib::ErrorCode::INVALID_ARGUMENT,
                     "The clip " << quotedPath(source.path()) << " has no sound; the WAV output "
                                 << quotedPath(output) << " is not written.");

    std::uint64_t start = 0;
    std::uint64_t duration = 0;
    if (!tryGetStartAndDuration(metadata, start, duration, recipe, source.path(), output))
        return false;

    if (recipe.squashJson && QorLib::getExtension(writer.path()) != ".json")
        logWarning("Squash JSON option was set for non-JSON output and will be ignored.");
    const bool squashJson = recipe.squashJson.value_or(true);

    auto& dumpWriter = dynamic_cast<QorLib::Output::DumpWriter&>(writer);
    dumpWriter.configureOutput(true, recipe.skipAudio, recipe.skipLook, recipe.skipMetadata, true,
                               squashJson);
    dumpWriter.open(metadata);

    const auto noImage = std::make_shared<QorLib::HostMemBlock>(nullptr, 0);
    for (std::uint64_t frame = start; frame < start + duration; ++frame) {
        std::optional<QorLib::Input::AudioMemory> audio;
        std::vector<QorLib::span<const std::uint8_t>> tracks;
        if (!recipe.skipAudio) {
            audio.emplace(source, frame);
            source.audioData(frame, audio->spans);
            tracks.assign(audio->spans.begin(), audio->spans.end());
        }
        QorLib::DynamicMetadata record;
        if (!recipe.skipMetadata) {
            source.dynamicMetadata(frame, record);
            record.frameNo -= static_cast<std::int64_t>(start);
        }
        dumpWriter.push(frame - start, noImage, tracks, record, metadata);
    }
    dumpWriter.close();
    return true;
}

} // namespace

void Processor::dump() {
    for (auto& [source, writer] : sourceSinkPairs) {
        logInfo("exporting data from " + std::string(source->path()) + " to " + outputPath(writer));
        const std::string staged(writer->path());
        bool complete = false;
        try {
            complete = exportClip(recipe, *source, *writer, outputPath(writer));
        } catch (const std::exception& e) {
            failClip("exporting failed with: ", e, writer, errorExitReason, staging);
            sayDamage(*source);
        }
        finishOutput(writer, staged, complete);
    }
}

} // namespace QorCmd
