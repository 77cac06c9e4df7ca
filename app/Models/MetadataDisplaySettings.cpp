// Display-field catalogue table, output targets and per-target visibility.
#include "Models/MetadataDisplaySettings.h"

#include "Models/ClipModels.h"
#include "Support/Formatters.h"
#include "Support/JsonCoding.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace kb {

namespace {

using F = MetadataDisplayField;

// Describes the metadata fields that can be displayed, decides on which output targets they are
// visible, and produces their texts for a clip. Titles, group names and stored identifiers come
// from constant tables indexed by enum value, so table order and enum order must agree. Visibility
// is kept as sets of hidden identifiers per target, which the JSON form stores as they are. The
// last part turns a field and a clip into text, with a wording of its own for values that are
// absent.
constexpr std::array<std::string_view, 9> groupTitles{
    "Camera", "Lens / Exposure", "Video", "Timecode", "Color", "RAW / Sidecars", "Audio", "File", "Warnings"};

struct FieldRow {
    F field;
    std::string_view raw;
    std::string_view title;
    std::string_view csvTitle; // empty: group + " " + title
    // Index into groupTitles, 0 for "Camera" up to 8 for "Warnings"; reordering the titles moves
    // fields to other groups.
    int group;
};

// Row n must describe the field whose enum value is n, because row() indexes without comparing.
// The raw texts are what visibility settings store, so changing one makes existing settings miss
// the field, while titles can change freely in that respect.
constexpr std::array<FieldRow, metadataDisplayFieldCount> fieldRows{{
    {F::cameraMaker, "cameraMaker", "Maker", "Camera Manufacturer", 0},
    {F::cameraModel, "cameraModel", "Model", "Camera Model", 0},
    {F::cameraSerial, "cameraSerial", "Serial", "", 0},
    {F::cameraRecorder, "cameraRecorder", "Recorder", "", 0},
    {F::cameraRecordingMode, "cameraRecordingMode", "Recording Mode", "Recording Mode", 0},
    {F::lensModel, "lensModel", "Lens", "Lens Model", 1},
    {F::lensAperture, "lensAperture", "Aperture", "Aperture", 1},
    {F::exposureISO, "exposureISO", "ISO / EI", "ISO / EI", 1},
    {F::exposureWhiteBalance, "exposureWhiteBalance", "White Balance", "White Balance", 1},
    {F::exposureTint, "exposureTint", "Tint", "Tint", 1},
    {F::exposureShutter, "exposureShutter", "Shutter", "Shutter", 1},
    {F::exposureND, "exposureND", "ND Filter", "ND Filter", 1},
    {F::exposureUMID, "exposureUMID", "UMID", "UMID", 1},
    {F::videoCodec, "videoCodec", "Codec", "Codec", 2},
    {F::videoResolution, "videoResolution", "Resolution", "Resolution", 2},
    {F::videoAspect, "videoAspect", "Aspect", "Display Aspect", 2},
    {F::videoDesqueeze, "videoDesqueeze", "Desqueeze", "Desqueeze", 2},
    {F::videoFrameRate, "videoFrameRate", "Frame Rate", "Frame Rate", 2},
    {F::videoCaptureFPS, "videoCaptureFPS", "Capture FPS", "Capture FPS", 2},
    {F::videoFormatFPS, "videoFormatFPS", "Format FPS", "Format FPS", 2},
    {F::videoFormat, "videoFormat", "Video Format", "", 2},
    {F::videoDuration, "videoDuration", "Duration", "Duration Seconds", 2},
    {F::timecodeStart, "timecodeStart", "Start", "Start Timecode", 3},
    {F::timecodeFPS, "timecodeFPS", "FPS", "Timecode FPS", 3},
    {F::timecodeSource, "timecodeSource", "Source", "Timecode Source", 3},
    {F::timecodeConfidence, "timecodeConfidence", "Confidence", "", 3},
    {F::colorSignal, "colorSignal", "Signal", "Signal", 4},
    {F::colorSelectedGamma, "colorSelectedGamma", "Selected Gamma", "Camera Gamma", 4},
    {F::colorSelectedGamut, "colorSelectedGamut", "Selected Gamut", "Camera Gamut", 4},
    {F::colorCaptureGamma, "colorCaptureGamma", "Capture Gamma", "", 4},
    {F::colorCaptureGamut, "colorCaptureGamut", "Capture Gamut", "", 4},
    {F::colorDecodeGamma, "colorDecodeGamma", "Decode Gamma", "", 4},
    {F::colorDecodeGamut, "colorDecodeGamut", "Decode Gamut", "", 4},
    {F::colorProfile, "colorProfile", "Profile", "", 4},
    {F::colorSpace, "colorSpace", "Color Space", "Color Space", 4},
    {F::colorPrimaries, "colorPrimaries", "Primaries", "", 4},
    {F::colorTransfer, "colorTransfer", "Transfer", "Transfer Function", 4},
    {F::colorMatrix, "colorMatrix", "Matrix", "", 4},
    {F::colorRange, "colorRange", "Range", "", 4},
    {F::colorConversion, "colorConversion", "Conversion", "Applied Conversion", 4},
    {F::colorConfidence, "colorConfidence", "Confidence", "Detection Confidence", 4},
    {F::colorSource, "colorSource", "Source", "Detection Sources", 4},
    {F::rawFormat, "rawFormat", "RAW Format", "", 5},
    {F::rawSDKProvider, "rawSDKProvider", "SDK Provider", "", 5},
    {F::rawSDKStatus, "rawSDKStatus", "SDK Status", "", 5},
    {F::rawColorScience, "rawColorScience", "Color Science", "Color Science", 5},
    {F::rawEmbeddedLUT, "rawEmbeddedLUT", "Embedded LUT", "", 5},
    {F::rawSDKPayloads, "rawSDKPayloads", "SDK Payloads", "", 5},
    {F::rawSidecars, "rawSidecars", "Sidecars", "", 5},
    {F::rawSDKWarnings, "rawSDKWarnings", "SDK Warnings", "", 5},
    {F::audioChannels, "audioChannels", "Channels", "Audio Channels", 6},
    {F::audioTracks, "audioTracks", "Tracks", "Audio Details", 6},
    {F::fileName, "fileName", "Name", "File Name", 7},
    {F::fileReel, "fileReel", "Reel", "Reel", 7},
    {F::fileSize, "fileSize", "Size", "Size Bytes", 7},
    {F::fileCreated, "fileCreated", "Created", "Created At", 7},
    {F::fileModified, "fileModified", "Modified", "Modified At", 7},
    {F::fileStatus, "fileStatus", "Status", "Status", 7},
    {F::filePath, "filePath", "Path", "Path", 7},
    {F::warnings, "warnings", "Warnings", "", 8},
}};

// The field must be a declared enum value, as the index is used without a range check.
const FieldRow& row(F field) {
    return fieldRows[static_cast<size_t>(field)];
}

struct TargetRow {
    MetadataDisplayTarget target;
    std::string_view raw;
    std::string_view title;
};

// Indexed by the target's enum value like the field table, so the same rule on order holds.
constexpr std::array<TargetRow, 3> targetRows{{
    {MetadataDisplayTarget::detailSidebar, "detailSidebar", "Details"},
    {MetadataDisplayTarget::visualReports, "visualReports", "HTML/PDF"},
    {MetadataDisplayTarget::dataReports, "dataReports", "CSV/JSON"},
}};

} // namespace

// Gives the fields in table order. The array is built on the first call and shared afterwards, so
// the returned reference stays valid.
const std::array<MetadataDisplayField, metadataDisplayFieldCount>& allMetadataDisplayFields() {
    static const auto all = [] {
        std::array<MetadataDisplayField, metadataDisplayFieldCount> out{};
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = fieldRows[i].field;
        return out;
    }();
    return all;
}

std::string_view rawValue(MetadataDisplayField field) {
    return row(field).raw;
}

// Searches by identifier because titles are not unique: "Confidence" and "Source" each occur under
// both Timecode and Color. The match is exact, including case, and an unknown text gives no field.
std::optional<MetadataDisplayField> metadataDisplayFieldFromRaw(std::string_view text) {
    for (const FieldRow& r : fieldRows)
        if (r.raw == text)
            return r.field;
    return std::nullopt;
}

std::string_view title(MetadataDisplayField field) {
    return row(field).title;
}

// Column titles stand without a group heading, so a field with no title of its own gets its group
// in front. The serial number becomes "Camera Serial" and the RAW format "RAW / Sidecars RAW
// Format".
std::string csvTitle(MetadataDisplayField field) {
    const FieldRow& r = row(field);
    if (!r.csvTitle.empty())
        return std::string(r.csvTitle);
    std::string out(groupTitles[static_cast<size_t>(r.group)]);
    out += ' ';
    out += r.title;
    return out;
}

std::string_view group(MetadataDisplayField field) {
    return groupTitles[static_cast<size_t>(row(field).group)];
}

std::string_view rawValue(MetadataDisplayTarget target) {
    return targetRows[static_cast<size_t>(target)].raw;
}
std::string_view title(MetadataDisplayTarget target) {
    return targetRows[static_cast<size_t>(target)].title;
}

// Accepts the identifier, such as "visualReports", and not the shown title "HTML/PDF".
std::optional<MetadataDisplayTarget> metadataDisplayTargetFromRaw(std::string_view text) {
    for (const TargetRow& r : targetRows)
        if (r.raw == text)
            return r.target;
    return std::nullopt;
}

// Only hidden fields are recorded, so anything not mentioned is visible. A field added to the
// table later thus shows up under older settings until it is hidden.
bool MetadataVisibilitySettings::isVisible(MetadataDisplayField field, MetadataDisplayTarget target) const {
    const auto it = hiddenFieldIDsByTarget.find(std::string(rawValue(target)));
    // find() is used instead of operator[] because a query must not add an entry, and could not in
    // a const method.
    if (it == hiddenFieldIDsByTarget.end())
        return true;
    return it->second.count(std::string(rawValue(field))) == 0;
}

// Repeating a call changes nothing further, since erasing a missing identifier and inserting a
// present one have no effect on a set.
void MetadataVisibilitySettings::setVisible(bool visible, MetadataDisplayField field,
                                            MetadataDisplayTarget target) {
    // operator[] creates the target's set when there is none. Showing a field there leaves an
    // empty set behind, which isVisible() treats the same as no entry, although the two maps
    // differ.
    std::set<std::string>& hidden = hiddenFieldIDsByTarget[std::string(rawValue(target))];
    if (visible)
        hidden.erase(std::string(rawValue(field)));
    else
        hidden.insert(std::string(rawValue(field)));
}

// The starting state: both the sidebar and the data reports show everything, while the visual
// reports leave out the fields listed here. The map is built once, on the first call, and callers
// that want to change it need their own copy.
const std::map<std::string, std::set<std::string>>&
MetadataVisibilitySettings::defaultHiddenFieldIDsByTarget() {
    static const std::map<std::string, std::set<std::string>> defaults = [] {
        // Listed as enum values, so a misspelt field fails to compile; the identifiers are then
        // taken from the table.
        const F hiddenInVisualReports[] = {
            F::cameraRecordingMode,
            F::lensModel,
            F::lensAperture,
            F::exposureISO,
            F::exposureWhiteBalance,
            F::exposureTint,
            F::exposureShutter,
            F::exposureND,
            F::exposureUMID,
            F::timecodeSource,
            F::timecodeConfidence,
            F::colorSignal,
            F::colorCaptureGamma,
            F::colorCaptureGamut,
            F::colorDecodeGamma,
            F::colorDecodeGamut,
            F::colorSpace,
            F::colorPrimaries,
            F::colorTransfer,
            F::colorMatrix,
            F::colorRange,
            F::colorConfidence,
            F::colorSource,
            F::rawSDKProvider,
            F::rawSDKStatus,
            F::rawSDKPayloads,
            F::rawSidecars,
            F::rawSDKWarnings,
            F::warnings,
        };
        std::set<std::string> visual;
        for (F f : hiddenInVisualReports)
            visual.insert(std::string(rawValue(f)));
        // Each target gets an entry, even an empty one, so that the map names all three.
        return std::map<std::string, std::set<std::string>>{
            {std::string(rawValue(MetadataDisplayTarget::detailSidebar)), {}},
            {std::string(rawValue(MetadataDisplayTarget::visualReports)), visual},
            {std::string(rawValue(MetadataDisplayTarget::dataReports)), {}},
        };
    }();
    return defaults;
}

nlohmann::json toJson(const MetadataVisibilitySettings& settings) {
    // Starts as an object so that settings without a target are written as {} and not as null.
    nlohmann::json byTarget = nlohmann::json::object();
    for (const auto& [target, ids] : settings.hiddenFieldIDsByTarget)
        byTarget[target] = encodeJsonValue(ids);
    return nlohmann::json{{"hiddenFieldIDsByTarget", std::move(byTarget)}};
}

// Target and field identifiers are not compared with the tables. An unknown one is kept and
// written out again, and has no effect on isVisible(), which looks up known identifiers only.
std::optional<MetadataVisibilitySettings> MetadataVisibilitySettings::fromJson(const nlohmann::json& json) {
    MetadataVisibilitySettings out;
    JsonRecordReader reader(json);
    reader.required("hiddenFieldIDsByTarget", out.hiddenFieldIDsByTarget);
    if (!reader.ok())
        return std::nullopt;
    return out;
}

// ---- field texts

namespace {

const std::string unknownText = "Unknown";
const std::string noneText = "None";

// Replaces an absent value only; a present but empty string is returned empty. Use orText() where
// emptiness should count as missing.
std::string orUnknown(const std::optional<std::string>& value) {
    return value ? *value : unknownText;
}

// Tries two sources in order of preference: the first if present, else the second, else "Unknown".
// An empty first text still wins over a filled second.
template <class T> std::string orUnknown(const std::optional<T>& first, const std::optional<T>& second) {
    return first ? *first : orUnknown(second);
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        // The separator goes before each part but the first, so one part stands alone and an empty
        // list gives an empty text.
        if (i)
            out += separator;
        out += parts[i];
    }
    return out;
}

// Serves the joined lists, whose missing state is an empty string and not an absent optional.
std::string orText(std::string text, const std::string& whenEmpty) {
    return text.empty() ? whenEmpty : text;
}

// Accepts paths with or without trailing slashes: "/a/b/" is cut to "/a/b" and gives "b". A text
// without a slash is returned whole.
std::string lastPathComponent(std::string_view path) {
    // Stops at one character so that "/" is not cut down to nothing.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    // The size test returns the root as "/"; without it the part after its slash would be empty.
    return std::string(slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1));
}

// Shows one ratio when the desqueeze leaves the picture shape alone, and both when it changes it.
// A 2880 by 2160 frame has a sensor ratio of about 1.333; with factor 2 the display ratio is about
// 2.667, so both are shown.
std::string aspectSummary(const ClipMetadata& clip) {
    // A height below 1 is turned away because it is the divisor below.
    if (!clip.width || !clip.height || *clip.height < 1)
        return unknownText;
    const double sensor = static_cast<double>(*clip.width) / static_cast<double>(*clip.height);
    const double display = sensor * clip.desqueezeFactor.value_or(1.0);
    // The tolerance is on the ratios, not on the factor, and absorbs rounding: an absent factor
    // counts as 1.0 and takes this branch.
    if (std::fabs(display - sensor) <= 0.001)
        return ReportFormatters::cleanNumber(sensor);
    return ReportFormatters::cleanNumber(display) + " display / " + ReportFormatters::cleanNumber(sensor) +
           " sensor";
}

std::string sortedKeys(const std::map<std::string, std::string>& map) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : map)
        keys.push_back(k);
    return joined(keys, ", "); // std::map keeps its keys in plain byte order
}

// Prefers the clip's recorded sources that are RAW SDK sources, by display name and in their
// stored order. Failing those it lists the SDK payload keys, and with neither it says "None".
std::string sdkProviderLine(const ClipMetadata& clip) {
    std::vector<std::string> names;
    for (MetadataSource source : clip.metadataSources)
        if (isRawSdkSource(source))
            names.emplace_back(displayName(source));
    if (!names.empty())
        return joined(names, ", ");
    if (!clip.rawMetadata.rawSDK.empty())
        return sortedKeys(clip.rawMetadata.rawSDK);
    return noneText;
}

std::string dateText(const std::optional<TimePoint>& date) {
    if (!date)
        return unknownText;
    return ReportFormatters::dateFormatter().format(*date);
}

} // namespace

std::string formattedShutterValue(std::string_view shutter) {
    QString text = QString::fromUtf8(shutter.data(), static_cast<qsizetype>(shutter.size())).trimmed();
    if (text.isEmpty())
        return {};
    // The pair is what the two UTF-8 bytes of a degree sign look like when each was read as a
    // Latin-1 character, so both together become one sign.
    text.replace(QStringLiteral("\u00C2\u00B0"), QStringLiteral("\u00B0"));
    // The masculine ordinal sign looks almost the same as the degree sign and is taken for it.
    text.replace(QChar(0x00BA), QChar(0x00B0));
    // Bytes that are not valid UTF-8, such as a lone Latin-1 degree byte, decode to the
    // replacement character. In a shutter text it is read as a degree sign wherever it stands.
    text.replace(QChar(0xFFFD), QChar(0x00B0));
    // The lower-case copy serves only the comparison; the result keeps the case of the original.
    const QString lower = text.toLower();
    // Each suffix starts with a space, so "180deg" is left as it is. No suffix is the ending of
    // another, so their order does not affect the match.
    for (const QString& suffix :
         {QStringLiteral(" degrees"), QStringLiteral(" degree"), QStringLiteral(" deg")}) {
        if (lower.endsWith(suffix)) {
            text.chop(suffix.size());
            // Trims again because more than one space may have stood before the word: chopping "
            // deg" from "180  deg" leaves "180 ".
            return (text.trimmed() + QChar(0x00B0)).toStdString();
        }
    }
    return text.toStdString();
}

// Picks the clip's value for a field and words its absence: mostly "Unknown", but "None" for
// things a clip may simply not have, such as a conversion or sidecars. Plain strings like the file
// name, reel and path are returned as stored, even when empty. Where two records hold the same
// fact, the order of the arguments sets which one wins.
std::string displayValue(MetadataDisplayField field, const ClipMetadata& clip) {
    switch (field) {
    case F::cameraMaker:
        return orUnknown(clip.camera.manufacturer);
    case F::cameraModel:
        // The device model name wins over the model when both are present.
        return orUnknown(clip.camera.deviceModelName, clip.camera.model);
    case F::cameraSerial:
        return orUnknown(clip.camera.serialNumber);
    case F::cameraRecorder:
        return orUnknown(clip.camera.recorderModel);
    case F::cameraRecordingMode:
        return orUnknown(clip.recording.recordingMode);
    case F::lensModel:
        return orUnknown(clip.lens.model);
    case F::lensAperture:
        return orUnknown(clip.lens.aperture);
    case F::exposureISO:
        return orUnknown(clip.recording.iso);
    case F::exposureWhiteBalance:
        return orUnknown(clip.recording.whiteBalance);
    case F::exposureTint:
        return orUnknown(clip.recording.tint);
    case F::exposureShutter:
        // Absence is tested first because the formatter needs a text; a present but blank shutter
        // gives an empty result and not "Unknown".
        return clip.recording.shutter ? formattedShutterValue(*clip.recording.shutter) : unknownText;
    case F::exposureND:
        return orUnknown(clip.recording.ndFilter);
    case F::exposureUMID:
        return orUnknown(clip.recording.umid);
    case F::videoCodec:
        return orUnknown(clip.codec);
    case F::videoResolution:
        if (!clip.width || !clip.height)
            return unknownText;
        return std::to_string(*clip.width) + " x " + std::to_string(*clip.height);
    case F::videoAspect:
        return aspectSummary(clip);
    case F::videoDesqueeze:
        // Written as a negated comparison so that NaN, for which every comparison is false, also
        // ends as "None" along with zero and negative factors.
        if (!clip.desqueezeFactor || !(*clip.desqueezeFactor > 0))
            return noneText;
        return ReportFormatters::cleanNumber(*clip.desqueezeFactor) + "x";
    case F::videoFrameRate:
        return clip.frameRate ? ReportFormatters::frameRate(clip.frameRate) : unknownText;
    case F::videoCaptureFPS:
        return orUnknown(clip.recording.captureFPS);
    case F::videoFormatFPS:
        return orUnknown(clip.recording.formatFPS);
    case F::videoFormat:
        return orUnknown(clip.recording.videoFormat);
    case F::videoDuration:
        return ReportFormatters::duration(clip.durationSeconds);
    case F::timecodeStart:
        // Three steps: the start from the timecode reading, then the clip's own timecode text,
        // then "Unknown". The reading may exist without a start, so both are tested.
        if (clip.timecodeInfo && clip.timecodeInfo->startTimecode)
            return *clip.timecodeInfo->startTimecode;
        return orUnknown(clip.timecode);
    case F::timecodeFPS:
        if (!clip.timecodeInfo || !clip.timecodeInfo->fps)
            return unknownText;
        return ReportFormatters::cleanNumber(*clip.timecodeInfo->fps);
    case F::timecodeSource:
        return clip.timecodeInfo ? std::string(displayName(clip.timecodeInfo->source)) : unknownText;
    case F::timecodeConfidence:
        return clip.timecodeInfo ? std::string(displayName(clip.timecodeInfo->confidence)) : unknownText;
    case F::colorSignal:
        return std::string(rawValue(clip.colorInfo.signalType));
    case F::colorSelectedGamma:
        // The resolved choice comes before the camera gamma from the colour description; the gamut
        // below follows the same order.
        return orUnknown(clip.resolvedColor.selectedGamma, clip.colorInfo.cameraGamma);
    case F::colorSelectedGamut:
        return orUnknown(clip.resolvedColor.selectedGamut, clip.colorInfo.cameraGamut);
    case F::colorCaptureGamma:
        return orUnknown(clip.resolvedColor.captureGamma);
    case F::colorCaptureGamut:
        return orUnknown(clip.resolvedColor.captureGamut);
    case F::colorDecodeGamma:
        return orUnknown(clip.resolvedColor.decodeGamma);
    case F::colorDecodeGamut:
        return orUnknown(clip.resolvedColor.decodeGamut);
    case F::colorProfile:
        return clip.colorInfo.displayName();
    case F::colorSpace:
        return clip.colorInfo.colorSpace;
    case F::colorPrimaries:
        return orUnknown(clip.resolvedColor.containerPrimaries, clip.colorInfo.colorPrimaries);
    case F::colorTransfer:
        // Taken apart from the rest because there are three sources: the container's transfer
        // function, then the colour description's, then its camera gamma.
        if (clip.resolvedColor.containerTransferFunction)
            return *clip.resolvedColor.containerTransferFunction;
        return orUnknown(clip.colorInfo.transferFunction, clip.colorInfo.cameraGamma);
    case F::colorMatrix:
        return orUnknown(clip.colorInfo.ycbcrMatrix);
    case F::colorRange:
        return orUnknown(clip.colorInfo.colorRange);
    case F::colorConversion:
        return clip.colorInfo.appliedConversion.value_or(noneText);
    case F::colorConfidence:
        // An unknown level here means the resolved colour has nothing to say, so the colour
        // description's level is used. The two are different enums, and "Exact" can come only from
        // the first.
        if (clip.resolvedColor.confidence != MetadataConfidence::unknown)
            return std::string(displayName(clip.resolvedColor.confidence));
        return std::string(rawValue(clip.colorInfo.confidence)); // "Unknown" for unknown
    case F::colorSource:
        return orText(joined(clip.colorInfo.detectionSources, ", "), unknownText);
    case F::rawFormat:
        return orUnknown(clip.raw.format);
    case F::rawSDKProvider:
        return sdkProviderLine(clip);
    case F::rawSDKStatus:
        // Judged by the SDK payload map alone; the clip's list of sources plays no part.
        return clip.rawMetadata.rawSDK.empty() ? "Unavailable / not used" : "Metadata extracted";
    case F::rawColorScience:
        return orUnknown(clip.raw.colorScience);
    case F::rawEmbeddedLUT:
        return orUnknown(clip.raw.embeddedLUT);
    case F::rawSDKPayloads:
        return orText(sortedKeys(clip.rawMetadata.rawSDK), noneText);
    // The braces give the local list its own scope; without them the later case labels would jump
    // over its initialisation, which does not compile.
    case F::rawSidecars: {
        std::vector<std::string> names;
        for (const std::string& path : clip.sidecars)
            names.push_back(lastPathComponent(path));
        return orText(joined(names, ", "), noneText);
    }
    case F::rawSDKWarnings: {
        std::vector<std::string> matching;
        // Warnings are plain texts with no category, so those about the SDK are found by the word,
        // in upper or lower case. They also remain in the general warnings field.
        for (const std::string& warning : clip.warnings)
            if (QString::fromStdString(warning).contains(QStringLiteral("sdk"), Qt::CaseInsensitive))
                matching.push_back(warning);
        return orText(joined(matching, ", "), noneText);
    }
    case F::audioChannels:
        return clip.audioChannels ? std::to_string(*clip.audioChannels) : unknownText;
    case F::audioTracks: {
        std::vector<std::string> parts;
        // The number is the stored track index and not the position in the list, so a track with
        // index 2 starts with "A2: " even if it comes first.
        for (const AudioTrackMetadata& track : clip.audioTracks)
            parts.push_back("A" + std::to_string(track.trackIndex) + ": " + track.displaySummary());
        // Without tracks the result is empty, unlike the sidecar and SDK lists, which say "None".
        return joined(parts, "; ");
    }
    case F::fileName:
        return clip.fileName;
    case F::fileReel:
        return clip.reelName;
    case F::fileSize:
        return ReportFormatters::fileSize(clip.fileSizeBytes);
    case F::fileCreated:
        return dateText(clip.createdAt);
    case F::fileModified:
        return dateText(clip.modifiedAt);
    case F::fileStatus:
        return std::string(rawValue(clip.status));
    case F::filePath:
        return clip.path;
    case F::warnings: {
        // Works on a copy, as the clip is const. Clip warnings come first and colour warnings
        // after them; a text in both lists appears twice, and no warnings give an empty result.
        std::vector<std::string> all = clip.warnings;
        all.insert(all.end(), clip.colorInfo.colorWarnings.begin(), clip.colorInfo.colorWarnings.end());
        return joined(all, "; ");
    }
    }
    // Reached only by a value without a case above; every field in the table has one, so a new
    // field shows "Unknown" until its case is added.
    return unknownText;
}

} // namespace kb
