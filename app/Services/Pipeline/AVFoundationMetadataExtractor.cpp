// The base clip record by route: media framework (FFmpeg here), Blackmagic RAW, image sequences,
// RAW formats without a bundled decoder, and everything else.
#include "Services/Pipeline/AVFoundationMetadataExtractor.h"

#include "GenericRawKit/KitText.h"
#include "GenericRawKit/MediaExtensions.h"
#include "GenericRawKit/MediaFormatNames.h"
#include "Services/Pipeline/ColorMetadataDetector.h"
#include "Services/Pipeline/ImageProperties.h"
#include "Services/Pipeline/MediaAsset.h"
#include "Services/Raw/BlackmagicRAWAdapter.h"
#include "Support/FileAttributes.h"

#include <QString>

#include <array>
#include <charconv>

namespace kb {

namespace fs = std::filesystem;

namespace {

// The files the platform's media framework reads for the base record: QuickTime movies, AVI and audio.
constexpr auto kFrameworkExtensions = mediaext::joined(
    mediaext::kQuickTimeExtensions, mediaext::Extensions<1>{mediaext::avi}, mediaext::kAudioExtensions);

std::string shortest(double value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string upper(const std::string& text) {
    return QString::fromStdString(text).toUpper().toStdString();
}

std::string audioFormat(std::uint32_t formatID) {
    switch (formatID) {
    case 0x61616320:
        return "AAC"; // 'aac '
    case 0x61632d33:
        return "AC-3"; // 'ac-3'
    case 0x616c6163:
        return "Apple Lossless"; // 'alac'
    case 0x65632d33:
        return "E-AC-3"; // 'ec-3'
    case 0x6c70636d:
        return "Linear PCM"; // 'lpcm'
    default: {
        const QString code = QString::fromStdString(MediaAsset::fourCharCode(formatID)).trimmed();
        return code.isEmpty() ? std::to_string(formatID) : code.toStdString();
    }
    }
}

ScanErrorItem issue(const fs::path& file, std::string message) {
    return ScanErrorItem{Uuid::random(), file.string(), std::move(message)};
}

void platformRoute(const fs::path& file, const std::string& ext, ClipMetadata& clip) {
    const MediaAsset asset = MediaAsset::open(file);
    const std::string metadataText = ColorMetadataDetector::assetMetadataText(file);
    clip.durationSeconds = asset.durationSeconds;
    if (!asset.videoTracks.empty()) {
        const auto& track = asset.videoTracks.front();
        clip.width = track.width;
        clip.height = track.height;
        if (track.nominalFrameRate > 0)
            clip.frameRate = double(track.nominalFrameRate);
        clip.codec = MediaAsset::fourCharCode(track.mediaSubtype);
        clip.colorInfo = ColorMetadataDetector::colorInfo(
            file, ColorMetadataDetector::formatDescription(file), metadataText);
        auto& map = clip.rawMetadata.avFoundation;
        map["codec"] = clip.codec.value_or("");
        map["width"] = std::to_string(track.width);
        map["height"] = std::to_string(track.height);
        map["frameRate"] = clip.frameRate ? shortest(*clip.frameRate) : "";
    }
    std::int64_t channels = 0;
    for (const auto& d : asset.audioDescriptions) {
        AudioTrackMetadata track;
        track.id = Uuid::random();
        track.trackIndex = std::int64_t(clip.audioTracks.size()) + 1;
        if (d.hasBasicDescription) {
            if (d.sampleRate > 0)
                track.sampleRate = d.sampleRate;
            if (d.channels > 0)
                track.channelCount = d.channels;
            if (d.bitsPerChannel > 0)
                track.bitDepth = d.bitsPerChannel;
            track.format = audioFormat(d.formatID);
            track.layout = d.layout;
            channels += d.channels;
        } else {
            track.format = MediaAsset::fourCharCode(d.mediaSubtype);
        }
        clip.audioTracks.push_back(track);
    }
    if (channels >= 1)
        clip.audioChannels = channels;
    if (asset.timecodeTrackCount > 0) {
        clip.timecode = "Embedded timecode";
        ClipTimecode tc;
        tc.startTimecode = "Embedded timecode";
        tc.source = MetadataSource::avFoundation;
        tc.confidence = MetadataConfidence::medium;
        clip.timecodeInfo = tc;
    }
    if (mediaext::holds(mediaext::kAudioExtensions, ext)) {
        if (!clip.codec)
            clip.codec = "BWF/WAV";
        ClipColorInfo audioOnly;
        audioOnly.colorSpace = "Audio only";
        audioOnly.confidence = DetectionConfidence::high;
        audioOnly.detectionSources = {"extension"};
        clip.colorInfo = audioOnly;
        clip.raw.format = std::string(*mediaext::fileFormatName(ext));
    }
    clip.status = ClipStatus::readable;
}

} // namespace

AVFoundationMetadataExtractor::AVFoundationMetadataExtractor(Enrich enrich, BrawMetadata braw)
    : enrich_(std::move(enrich)), braw_(std::move(braw)) {
    if (!braw_)
        braw_ = [](const fs::path& file, const fs::path& source, ClipMetadata base) {
            return BlackmagicRAWAdapter{}.metadata(file, source, std::move(base));
        };
}

MetadataExtractionResult AVFoundationMetadataExtractor::metadata(const fs::path& file,
                                                                 const fs::path& sourceFolder,
                                                                 std::stop_token stop) const {
    if (stop.stop_requested())
        return issue(file, "Scan cancelled");
    try {
        const FileAttributes values = readFileAttributes(file);
        ClipMetadata clip;
        clip.id = Uuid::random();
        clip.fileName = file.filename().string();
        clip.path = file.string();
        clip.reelName = FileScanner::reelName(file, sourceFolder);
        clip.fileSizeBytes = values.size;
        clip.metadataSources = {MetadataSource::avFoundation};
        clip.createdAt = values.created;
        clip.modifiedAt = values.modified;
        clip.status = ClipStatus::pending;

        const std::string ext = kittext::lowerExtension(file);
        if (mediaext::holds(kFrameworkExtensions, ext)) {
            platformRoute(file, ext, clip);
            if (stop.stop_requested())
                return issue(file, "Scan cancelled");
            return enrich_(std::move(clip), file);
        }
        clip.colorInfo = ColorMetadataDetector::colorInfo(file, std::nullopt, "");
        if (ext == mediaext::braw)
            return enrich_(braw_(file, sourceFolder, std::move(clip)), file);
        if (mediaext::holds(mediaext::kSequenceExtensions, ext)) {
            const std::string format(*mediaext::fileFormatName(ext));
            const auto size = ImageProperties::imageProperties(file);
            clip.width = size.width;
            clip.height = size.height;
            clip.codec = upper(ext);
            clip.raw.format = format;
            clip.warnings = {format +
                             " support is image-based; external metadata tools were used where available."};
        } else if (mediaext::holds(mediaext::kUndecodedRawExtensions, ext)) {
            const std::string format(*mediaext::rawFormatName(ext));
            clip.codec = upper(ext);
            clip.raw.format = format;
            clip.warnings = {"Native " + format +
                             " decoding is not bundled; external metadata tools were used where available."};
        } else {
            clip.warnings = {"FFmpeg support for ." + ext +
                             " is limited here; external metadata tools were used where available."};
        }
        clip.status = ClipStatus::partiallyReadable;
        return enrich_(std::move(clip), file);
    } catch (const std::exception& error) {
        return issue(file, error.what());
    }
}

} // namespace kb
