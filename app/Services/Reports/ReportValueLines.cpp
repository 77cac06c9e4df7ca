// Report value lines.
#include "Services/Reports/ReportValueLines.h"

#include "GenericRawKit/KitText.h"
#include "GenericRawKit/MediaFormatNames.h"
#include "Models/MetadataConfidence.h"
#include "Support/Formatters.h"
#include "Support/NativeFiles.h"
#include "Support/Uuid.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace kb::ReportLines {

namespace {

// Reads only the last extension and drops its dot, so "A001.MOV" gives "mov". A name without a
// dot, or one whose only dot comes first, gives "". Only ASCII letters are lowered.
std::string lowerExtension(const std::string& fileName) {
    std::string ext = std::filesystem::path(fileName).extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    ext = kittext::asciiLower(ext);
    return ext;
}

// The separator goes in front of the second and later parts, so one part stands alone and no parts
// give "". Empty parts are not skipped; a caller that does not want them leaves them out first.
std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? separator : "") + parts[i];
    return out;
}

} // namespace

// Goes by the file name's extension alone; a missing extension or one without a known name falls
// back to "Movie".
std::string containerName(const ClipMetadata& clip) {
    if (const auto name = mediaext::reportFormatName(lowerExtension(clip.fileName)))
        return std::string(*name);
    return "Movie";
}

std::string estimatedFrameCount(const ClipMetadata& clip) {
    if (!clip.durationSeconds || !clip.frameRate)
        return "";
    const double frames = std::round(*clip.frameRate * *clip.durationSeconds);
    // A count that is not finite or beyond 64 bits has no meaningful text.
    if (!std::isfinite(frames) || std::abs(frames) >= 9.2e18)
        return "";
    // The limit above lies just under 2^63 (about 9.22e18), so this conversion cannot overflow. A
    // rate of 23.976 over 10 seconds is 239.76, rounded to 240.
    return "(" + ReportFormatters::integer(std::int64_t(frames)) + " frames)";
}

std::string estimatedDataRate(const ClipMetadata& clip) {
    // Written as a negated "greater than" so that a NaN duration is turned away along with zero
    // and negative ones.
    if (!clip.durationSeconds || !(*clip.durationSeconds > 0))
        return "";
    // Megabytes are decimal here: 500,000,000 bytes over 50 seconds is 10 MB/s.
    return "(" +
           ReportFormatters::cleanNumber(double(clip.fileSizeBytes) / 1'000'000.0 / *clip.durationSeconds) +
           " MB/s)";
}

std::string aspectLine(const ClipMetadata& clip) {
    // The height check keeps the division below from dividing by zero.
    if (!clip.width || !clip.height || *clip.height < 1)
        return "Unknown";
    const double sensor = double(*clip.width) / double(*clip.height);
    // Without a desqueeze factor the display ratio equals the sensor ratio, and the line shows one
    // number. For 2880 x 2160 with a factor of 2, the sensor ratio is about 1.33 and the display
    // ratio about 2.67, so both are shown.
    const double display = sensor * clip.desqueezeFactor.value_or(1.0);
    if (std::abs(display - sensor) <= 0.001)
        return ReportFormatters::cleanNumber(sensor);
    return ReportFormatters::cleanNumber(display) + " display / " + ReportFormatters::cleanNumber(sensor) +
           " sensor";
}

std::optional<std::string> captureFormatFPSLine(const ClipMetadata& clip) {
    std::vector<std::string> parts;
    if (clip.recording.captureFPS)
        parts.push_back("Capture FPS: " + *clip.recording.captureFPS);
    if (clip.recording.formatFPS)
        parts.push_back("Format FPS: " + *clip.recording.formatFPS);
    if (parts.empty())
        return std::nullopt;
    return join(parts, " - ");
}

// A timecode record wins outright: when it lacks a start timecode the line says "Unknown", with
// the rate if there is one, and clip.timecode is not consulted.
std::string timecodeLine(const ClipMetadata& clip) {
    if (clip.timecodeInfo) {
        std::string line = clip.timecodeInfo->startTimecode.value_or("Unknown");
        if (clip.timecodeInfo->fps)
            line += " - " + ReportFormatters::cleanNumber(*clip.timecodeInfo->fps) + " fps";
        return line;
    }
    return clip.timecode.value_or("Unknown");
}

// Described tracks come before the bare channel count, which is used only when the track list is
// empty.
std::string audioLine(const ClipMetadata& clip) {
    if (!clip.audioTracks.empty()) {
        std::vector<std::string> parts;
        for (const auto& track : clip.audioTracks)
            parts.push_back("A" + std::to_string(track.trackIndex) + ": " + track.displaySummary());
        return join(parts, "; ");
    }
    if (clip.audioChannels)
        return std::to_string(*clip.audioChannels) + " audio channels";
    return "Audio unknown";
}

// The first source with an answer wins: the resolved colour space, then the resolved gamut and
// gamma, then the fields of colorInfo from its display name down to its colour science.
std::string colorLine(const ClipMetadata& clip) {
    const auto& resolved = clip.resolvedColor;
    if (resolved.selectedColorSpace && !resolved.selectedColorSpace->empty())
        return *resolved.selectedColorSpace;
    std::vector<std::string> parts;
    // Either half may be missing; one alone is shown without the slash.
    for (const auto* part : {&resolved.selectedGamut, &resolved.selectedGamma})
        if (*part && !(*part)->empty())
            parts.push_back(**part);
    if (!parts.empty())
        return join(parts, " / ");
    const auto& info = clip.colorInfo;
    // The text "Unknown" counts as no answer here, so that the more specific fields below still
    // get their turn.
    if (std::string name = info.displayName(); name != "Unknown")
        return name;
    if (!info.colorSpace.empty() && info.colorSpace != "Unknown")
        return info.colorSpace;
    if (info.transferFunction && *info.transferFunction != "Unknown")
        return *info.transferFunction;
    if (info.colorScience)
        return *info.colorScience;
    return "Unknown";
}

bool isAudioFile(const ClipMetadata& clip) {
    return mediaext::holds(mediaext::kAudioExtensions, lowerExtension(clip.fileName));
}

std::vector<std::string> stillList(const ClipMetadata& clip) {
    if (!clip.thumbnailPaths.empty())
        return clip.thumbnailPaths;
    if (clip.thumbnailPath)
        return {*clip.thumbnailPath};
    return {};
}

std::string reportStillName(const ClipMetadata& clip, const std::string& stillPath) {
    // The prefix also keeps "", "." and ".." from ever being the whole name. The rest is the still's
    // name as valid UTF-8 (the pages name it as text), shortened in the middle when the copy's
    // temporary name would pass NAME_MAX: the clip id in front and the still's counter and
    // extension at the end are what tell the copies apart.
    const std::filesystem::path still = std::filesystem::path(stillPath).filename();
    std::string stem = NativeFiles::displayName(still.stem());
    std::string extension = NativeFiles::displayName(still.extension());
    // An overlong extension (more than 16 bytes, dot included) is treated as part of the stem,
    // which keeps the tail that must survive shortening small.
    if (extension.size() > 16) {
        stem += extension;
        extension.clear();
    }
    // The last 8 bytes of the stem go with the tail. "A001_C002_0003" splits into "A001_C" and
    // "002_0003".
    std::size_t split = stem.size() > 8 ? stem.size() - 8 : 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the split steps back to that
    // character's first byte rather than cutting it in two.
    while (split > 0 && (static_cast<unsigned char>(stem[split]) & 0xC0) == 0x80)
        --split;
    return NativeFiles::fitName(clip.id.toString() + "-" + stem.substr(0, split),
                                stem.substr(split) + extension, kReportFileNameBytes);
}

bool isReportStillName(const std::filesystem::path& name) {
    const std::string& text = name.native();
    // The id takes 36 characters and the dash is the 37th, so a valid name has at least 38.
    if (text.size() <= 37 || text[36] != '-')
        return false;
    const auto id = Uuid::parse(std::string_view(text).substr(0, 36));
    // Writing the parsed id out again and comparing accepts only the exact spelling toString()
    // gives, whatever else parse() may take.
    return id && id->toString() == text.substr(0, 36);
}

std::string reportLogoName(const std::string& logoPath) {
    const std::filesystem::path logo = std::filesystem::path(logoPath).filename();
    const std::string extension = NativeFiles::displayName(logo.extension());
    // With an overlong extension the whole name is passed as the head with no tail, so the
    // extension gets no protection from shortening.
    if (extension.size() > 16)
        return NativeFiles::fitName(NativeFiles::displayName(logo), "", kReportFileNameBytes);
    return NativeFiles::fitName(NativeFiles::displayName(logo.stem()), extension, kReportFileNameBytes);
}

std::string clipBaseName(const ClipMetadata& clip) {
    // Folders are dropped and only the last extension goes: "A001.R3D.mov" gives "A001.R3D".
    return std::filesystem::path(clip.fileName).filename().replace_extension().string();
}

std::string timecodeConfidenceText(const ClipMetadata& clip) {
    if (!clip.timecodeInfo)
        return "Unknown";
    return std::string(displayName(clip.timecodeInfo->confidence));
}

std::string timecodeSourceText(const ClipMetadata& clip) {
    return clip.timecodeInfo ? std::string(displayName(clip.timecodeInfo->source)) : "Unknown";
}

std::string warningsText(const ClipMetadata& clip) {
    std::vector<std::string> all = clip.warnings;
    all.insert(all.end(), clip.colorInfo.colorWarnings.begin(), clip.colorInfo.colorWarnings.end());
    return join(all, "; ");
}

std::string colorSourceText(const ClipMetadata& clip) {
    std::string text = join(clip.colorInfo.detectionSources, ", ");
    // The joined text is tested, not the list, so a single empty source also reads "Unknown".
    return text.empty() ? "Unknown" : text;
}

std::optional<std::string> clipDateText(const ClipMetadata& clip) {
    const auto date = clip.createdAt ? clip.createdAt : clip.modifiedAt;
    if (!date)
        return std::nullopt;
    return ReportFormatters::referenceDateFormatter().format(*date);
}

std::string countText(std::int64_t count, std::string_view one, std::string_view many) {
    // Zero takes the plural, as in "0 clips".
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Proxies and frames are mentioned only from one upwards; the other parts are present even at
// zero. Two clips and one proxy begin "2 clips - 1 proxy excluded".
std::string summaryText(const CameraReport& report, const std::string& colorConversionText) {
    const auto& s = report.summary;
    std::string text = countText(s.clipCount, "clip", "clips");
    if (s.proxyCount >= 1)
        text += " - " + countText(s.proxyCount, "proxy", "proxies") + " excluded";
    if (const auto frames = report.estimatedFrameCount(); frames >= 1)
        text += " - " + ReportFormatters::integer(frames) + " frames";
    text += " (" + ReportFormatters::duration(s.totalDurationSeconds) + ") - " +
            ReportFormatters::fileSize(s.totalSizeBytes);
    return text + " - Color Conversion: " + colorConversionText;
}

std::string firstCharacter(const std::string& text) {
    const QString s = QString::fromStdString(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    // Empty text has no next boundary and yields -1, which the check below turns into "". The
    // position counts UTF-16 units, hence the cut is made on the QString before converting back,
    // and a letter with its combining accent stays whole.
    const qsizetype end = finder.toNextBoundary();
    return end <= 0 ? std::string() : s.left(end).toStdString();
}

} // namespace kb::ReportLines
