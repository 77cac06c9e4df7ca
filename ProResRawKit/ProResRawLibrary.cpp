// The ProRes RAW kit: ExifTool's and ffprobe's fields merged (ExifTool first), vendor tag aliases,
// and a frame grab with a poster fallback.
#include "ProResRawKit/ProResRawLibrary.h"

#include "GenericRawKit/KitPreview.h"
#include "GenericRawKit/KitText.h"
#include "GenericRawKit/KitToolRuns.h"
#include "GenericRawKit/SystemColors.h"

#include <array>

namespace kb {

using namespace kittext;

namespace {

// Builds metadata records for ProRes RAW clips in .mov files and supplies a still for each.
// extractMetadata merges the ExifTool and ffprobe fields into one map, reads vendor tags from it
// by alias, and passes the texts to static readers that normalize numbers, durations and colour
// names. Format and codec variant come instead from words in a search text made from the file and
// the merged fields. generatePreview works independently of the metadata: it tries to grab a frame
// and otherwise draws a poster.
constexpr std::array<std::string_view, 18> kPayloadKeys{"AppleProappsManufacturer",
                                                        "AppleProappsModelname",
                                                        "AtomosRawIntermediateOetf",
                                                        "AtomosRawIntermediateGamut",
                                                        "AtomosHdrMonitormode",
                                                        "CompressorID",
                                                        "CompressorName",
                                                        "codec_name",
                                                        "codec_tag_string",
                                                        "profile",
                                                        "VideoFrameRate",
                                                        "FrameRate",
                                                        "Duration",
                                                        "TimeCode",
                                                        "OrgSmpteRdd18CameraIsosensitivity",
                                                        "AppleProappsExifExifExposureIndex",
                                                        "OrgSmpteRdd18CameraWhitebalance",
                                                        "OrgSmpteRdd18LensIrisfnumber"};

constexpr double kDefaultGrabSeconds = 0.2;

} // namespace

ProResRawLibrary::ProResRawLibrary(KitToolFinder findTool) : findTool_(std::move(findTool)) {}

bool ProResRawLibrary::canHandle(const std::filesystem::path& file) const {
    // The name has to say ProRes RAW because a .mov may hold many other codecs and the file is not
    // opened here. "Take1_ProResRAW.mov" is accepted and "Take1.mov" is not. extractMetadata does
    // not repeat this check.
    return lowerExtension(file) == "mov" && containsAny(lower(fileName(file)), {"proresraw", "prores raw"});
}

std::optional<double> ProResRawLibrary::doubleValue(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    // Frame rates may come as fractions: "30000/1001" gives about 29.97. If the fraction cannot be
    // read, the whole text goes on to the plain number parse, which strips surrounding blanks but
    // no units.
    if (text->find('/') != std::string::npos)
        if (auto f = slashFraction(*text))
            return f;
    return strictDouble(trimWhitespace(*text));
}

std::optional<double> ProResRawLibrary::durationValue(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    // A plain number of seconds is taken as it stands, so the unit removal below runs only for
    // text that fails this parse.
    if (auto n = strictDouble(*text))
        return n;
    std::string t = lower(*text);
    // Each search resumes at the position just erased, because the following text has moved up
    // into it. "12.5 S" is lowered to "12.5 s", loses its last two characters and reads as 12.5.
    for (size_t at = t.find(" s"); at != std::string::npos; at = t.find(" s", at))
        t.erase(at, 2);
    return strictDouble(t);
}

std::optional<std::string> ProResRawLibrary::normalizedGamma(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    const std::string t = lower(*text);
    // The camera's log curve is tested first, so a text that also names a display standard still
    // reports the curve. Matching is by fragment: "smpte2084" gives PQ through "2084", and "bt709"
    // gives Rec.709.
    if (containsAny(t, {"slog3", "s-log3", "s log3"}))
        return "Sony S-Log3";
    if (contains(t, "linear"))
        return "Linear RAW";
    if (containsAny(t, {"pq", "2084"}))
        return "PQ";
    if (contains(t, "hlg"))
        return "HLG";
    if (contains(t, "709"))
        return "Rec.709";
    return std::nullopt;
}

std::optional<std::string> ProResRawLibrary::normalizedGamut(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    const std::string t = lower(*text);
    // Three spellings are accepted because tags and file names differ in punctuation. Unknown
    // wording gives nothing, which leaves captureGamut unset.
    if (containsAny(t, {"sgamut3", "s-gamut3", "s gamut3"}))
        return "Sony S-Gamut3";
    if (contains(t, "2020"))
        return "Rec.2020";
    if (contains(t, "709"))
        return "Rec.709";
    return std::nullopt;
}

std::optional<std::string> ProResRawLibrary::normalizedDecodeGamma(const std::string& text) {
    const std::string t = lower(text);
    // The monitor output curves are tested before the shared list, which would put S-Log3 first.
    // "SLog3 to PQ" therefore gives PQ here, while normalizedGamma gives Sony S-Log3 for the same
    // text.
    if (contains(t, "pq"))
        return "PQ";
    if (contains(t, "hlg"))
        return "HLG";
    return normalizedGamma(text);
}

std::string ProResRawLibrary::rawFormat(const std::string& searchText) {
    // Plain ProRes RAW is the answer whenever no HQ word is found, so this returns a name even for
    // text that mentions no codec. codecVariant stays empty in that case.
    return containsAny(lower(searchText), {"raw hq", "aprh"}) ? "Apple ProRes RAW HQ" : "Apple ProRes RAW";
}

std::optional<std::string> ProResRawLibrary::codecVariant(const std::string& searchText) {
    const std::string t = lower(searchText);
    // HQ has to be tested first: "prores raw hq" also contains "prores raw" and would otherwise be
    // reported as plain RAW.
    if (containsAny(t, {"raw hq", "aprh"}))
        return "RAW HQ";
    if (containsAny(t, {"prores raw", "proresraw"}))
        return "RAW";
    return std::nullopt;
}

kit::RawClipMetadata ProResRawLibrary::extractMetadata(const std::filesystem::path& file) const {
    kit::RawClipMetadata record;
    record.warnings = {"ProRes RAW metadata parsed from container/vendor tags"};
    RawMetadataFields fields;
    // ExifTool goes first because mergeMissing keeps values already in the map; ffprobe then only
    // adds keys ExifTool did not give. If both fail, the map stays empty and the record is still
    // returned, with warnings and whatever the file name yields.
    if (auto exif = KitToolRuns::exifToolFields(findTool_, file, record.warnings))
        KitToolRuns::mergeMissing(fields, *exif);
    else
        record.warnings.emplace_back("ExifTool unavailable or returned no ProRes RAW metadata");
    if (auto probe = KitToolRuns::ffprobeFields(findTool_, file, record.warnings))
        KitToolRuns::mergeMissing(fields, *probe);
    const std::string search = KitToolRuns::searchText(file, fields);
    auto value = [&](std::initializer_list<std::string_view> aliases) {
        return RawMetadataParser::value(fields, aliases);
    };

    // Colour falls back to the file's name only, not to every value: dates, sizes and ids would
    // match "709", "2020", "2084" or "pq" by chance.
    const std::optional<std::string> name = fileName(file);
    // The joined and dotted names are two spellings of the same vendor tag. Listing both lets the
    // lookup succeed whichever form the merged map holds, and the same pairing recurs in the lists
    // below.
    const auto gammaText =
        value({"AtomosRawIntermediateOetf", "com.atomos.raw.intermediate_oetf", "color_transfer"});
    const auto gamutText = value({"AtomosRawIntermediateGamut", "com.atomos.raw.intermediate_gamut"});
    const auto monitorMode = value({"AtomosHdrMonitormode", "com.atomos.hdr.monitormode"});
    const auto rate = doubleValue(value({"VideoFrameRate", "FrameRate", "avg_frame_rate", "r_frame_rate"}));

    record.cameraManufacturer = value({"AppleProappsManufacturer", "com.apple.proapps.manufacturer"});
    record.cameraModel = value({"AppleProappsModelname", "com.apple.proapps.modelname"});
    record.rawFormat = rawFormat(search);
    record.codecVariant = codecVariant(search);
    // Taken from the file name alone; no title or name field is consulted.
    record.clipName = fileStem(file);
    record.startTimecode = value({"TimeCode", "timecode"});
    record.timecodeFPS = rate;
    record.duration = durationValue(value({"Duration", "format.duration"}));
    record.recordingFPS = rate;
    record.playbackFPS = rate;
    // The name stands in only for a missing tag. A tag that is present but not recognised leaves
    // the field unset, even if the file name contains a colour word.
    record.captureGamma = normalizedGamma(gammaText ? gammaText : name);
    record.captureGamut = normalizedGamut(gamutText ? gamutText : name);
    // Unlike the capture colours, this has no file name fallback: without a monitor mode tag the
    // decode gamma stays unset.
    record.decodeGamma = monitorMode ? normalizedDecodeGamma(*monitorMode) : std::nullopt;
    if (record.captureGamma || record.captureGamut)
        record.colorScience = "Atomos ProRes RAW";
    record.iso = value({"OrgSmpteRdd18CameraIsosensitivity", "org.smpte.rdd18.camera.isosensitivity", "ISO"});
    record.ei = value(
        {"AppleProappsExifExifExposureIndex", "com.apple.proapps.exif.Exif.ExposureIndex", "ExposureIndex"});
    record.whiteBalance =
        value({"OrgSmpteRdd18CameraWhitebalance", "org.smpte.rdd18.camera.whitebalance", "WhiteBalance"});
    record.aperture =
        value({"OrgSmpteRdd18LensIrisfnumber", "AppleProappsExifExifFNumber", "FNumber", "Aperture"});
    record.rawPayload = KitToolRuns::selectedPayload(fields, kPayloadKeys);
    return record;
}

RawPreviewImage ProResRawLibrary::generatePreview(const std::filesystem::path& file,
                                                  const RawPreviewOptions& options) const {
    // A grabbed frame is returned unchanged, so the time and colour labels set below apply to the
    // poster only.
    if (auto frame = KitPreview::grabbedFrame(file, options, kDefaultGrabSeconds, id()))
        return *frame;
    // FFmpeg has no ProRes RAW decoder: such clips always take the poster.
    auto image =
        KitPreview::poster("ProRes RAW", "Metadata preview", fileName(file), SystemColors::purple, options,
                           id(), {"ProRes RAW frame decode unavailable; generated metadata poster preview"});
    // The poster shows no real frame, but it carries the requested time back to the caller.
    image.frameTime = options.targetTime;
    // Fixed poster labels, not read from the clip. They are spelled without the "Sony" prefix that
    // normalizedGamma and normalizedGamut add, so the two sets of names do not compare equal.
    image.appliedGamma = "S-Log3";
    image.appliedGamut = "S-Gamut3";
    return image;
}

} // namespace kb
