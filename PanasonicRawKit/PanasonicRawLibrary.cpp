// The Panasonic kit: three tool runs merged into one field map, fields read through alias lists,
// name and value words for format, codec, camera and colour.
#include "PanasonicRawKit/PanasonicRawLibrary.h"

#include "GenericRawKit/KitPreview.h"
#include "GenericRawKit/KitText.h"
#include "GenericRawKit/KitToolRuns.h"
#include "GenericRawKit/SystemColors.h"

#include <QString>

#include <array>

namespace kb {

using namespace kittext;

namespace {

// Recognises Panasonic clips by extension and file name, and turns what ExifTool, MediaInfo and
// ffprobe report into one metadata record. extractMetadata runs the tools in that order into a
// single field map, then hands those fields, and a search text built from the file and the map, to
// the static readers for rates, durations, colour, format and camera. The readers hold no state,
// and an empty result from most of them leaves the matching record field unset. The tool finder
// given to the constructor is the one thing availability and extraction share. Previews run no
// tool here and draw a poster from the file name.
constexpr std::array<std::string_view, 38> kPayloadKeys{"Make",
                                                        "Model",
                                                        "FileName",
                                                        "FileType",
                                                        "MIMEType",
                                                        "CompressorID",
                                                        "CodecID",
                                                        "Format",
                                                        "ImageWidth",
                                                        "ImageHeight",
                                                        "ImageSize",
                                                        "FrameSize",
                                                        "VideoFrameRate",
                                                        "FrameRate",
                                                        "Duration",
                                                        "TimeCode",
                                                        "TimeCode_FirstFrame",
                                                        "ISO",
                                                        "Sensitivity",
                                                        "ExposureIndex",
                                                        "RecommendedExposureIndex",
                                                        "ColorTemperature",
                                                        "WhiteBalance",
                                                        "ShutterSpeed",
                                                        "ExposureTime",
                                                        "FNumber",
                                                        "Aperture",
                                                        "NDFilter",
                                                        "LensModel",
                                                        "Lens",
                                                        "FocalLength",
                                                        "TransferFunction",
                                                        "TransferCharacteristics",
                                                        "ColorSpace",
                                                        "ColorPrimaries",
                                                        "Gamma",
                                                        "Gamut",
                                                        "PictureProfile"};

// Opens the warnings of each record extractMetadata returns, even when all three tools succeed,
// because this kit reads metadata by no other route.
constexpr std::string_view kSdkWarning =
    "Panasonic RAW/video SDK unavailable; using ExifTool/ffprobe/MediaInfo metadata fallback";
constexpr std::string_view kExifToolWarning = "ExifTool unavailable or returned no Panasonic metadata";

// The comparison is exact, so the extension must arrive in lower case and without its dot, as
// kExtensions spells it; callers pass it through lowerExtension first. An empty extension matches
// nothing.
bool isSupported(const std::string& ext) {
    for (std::string_view e : PanasonicRawLibrary::kExtensions)
        if (ext == e)
            return true;
    return false;
}

} // namespace

// The finder is stored rather than resolved here, so tools are looked up when availability or
// extractMetadata is called, not when the kit is built.
PanasonicRawLibrary::PanasonicRawLibrary(KitToolFinder findTool) : findTool_(std::move(findTool)) {}

RawLibraryAvailability PanasonicRawLibrary::availability() const {
    // One tool is enough, since extractMetadata can fill a record from whichever of the three
    // answers. The search stops at the first one found.
    for (std::string_view tool : {"exiftool", "ffprobe", "mediainfo"})
        if (findTool_(tool))
            return RawLibraryAvailability::available;
    return RawLibraryAvailability::notInstalled;
}

bool PanasonicRawLibrary::canHandle(const std::filesystem::path& file) const {
    // Both tests must pass: these containers are shared with many other cameras, so the extension
    // alone would claim unrelated clips. "P1_VLOG.MOV" passes through "mov" and "vlog", while
    // "P1.MOV" is refused. extractMetadata repeats the extension test only, so a direct call still
    // accepts the second file.
    return isSupported(lowerExtension(file)) &&
           containsAny(lower(fileName(file)),
                       {"panasonic", "lumix", "varicam", "v-log", "vlog", "v-raw", "vraw"});
}

std::optional<double> PanasonicRawLibrary::doubleValue(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    const auto trimmed = nilIfBlank(*text);
    if (!trimmed)
        return std::nullopt;
    // A slash that does not form a readable fraction is not an error; the text falls through to
    // the plain number reading below. "24000/1001" is read here as about 23.976.
    if (trimmed->find('/') != std::string::npos)
        if (auto f = slashFraction(*trimmed))
            return f;
    QString rest = QString::fromStdString(*trimmed);
    rest.replace(QStringLiteral(" FPS"), QString(), Qt::CaseInsensitive);
    // Keeping just digits and points removes units and other wording before the strict parse, so
    // "50.00 fps" becomes "50.00" and reads as 50. A sign is dropped too, so results are not
    // negative by this route.
    QString kept;
    for (QChar c : rest)
        if (c.isNumber() || c == u'.')
            kept += c;
    return strictDouble(kept.toStdString());
}

std::optional<double> PanasonicRawLibrary::durationValue(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    // Without a colon the text is a count of seconds, perhaps with a unit, and doubleValue already
    // copes with that.
    if (text->find(':') == std::string::npos)
        return doubleValue(text);
    std::vector<double> numbers;
    size_t start = 0;
    while (start <= text->size()) {
        // Clamping the missing-colon result to the text's length makes the last piece end at the
        // end of the text. start then moves one past the length, which is what ends the loop.
        const size_t colon = std::min(text->find(':', start), text->size());
        // Empty pieces and pieces that are not numbers are skipped instead of failing at once; the
        // count check after the loop decides the outcome.
        if (colon > start)
            if (auto n = strictDouble(std::string_view(*text).substr(start, colon - start)))
                numbers.push_back(*n);
        start = colon + 1;
    }
    // Exactly three numbers are required, because two or four would leave the units ambiguous.
    // "0:01:30" gives 0 * 3600 + 1 * 60 + 30 = 90 seconds, while "1:30" and "01:02:03:04" give
    // nothing.
    if (numbers.size() != 3)
        return std::nullopt;
    return numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
}

std::optional<std::string> PanasonicRawLibrary::normalizedGamma(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    // The first match wins, so a text naming both V-Log and Rec.709 is reported as V-Log.
    // Unrecognised text gives nothing rather than being passed through.
    const std::string t = lower(*text);
    if (containsAny(t, {"v-log", "vlog"}))
        return "V-Log";
    if (contains(t, "hlg"))
        return "HLG";
    if (containsAny(t, {"pq", "2084"}))
        return "PQ";
    // Both parts are needed here, unlike in normalizedGamut where "709" alone is enough: "Rec.
    // 709" matches, and a bare "709" does not.
    if (contains(t, "rec") && contains(t, "709"))
        return "Rec.709";
    return std::nullopt;
}

std::optional<std::string> PanasonicRawLibrary::normalizedGamut(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    const std::string t = lower(*text);
    // The camera's own gamut is tested before the delivery standards, so "V-Gamut to 709" stays
    // V-Gamut. Digits alone decide the other two: "bt2020nc" becomes Rec.2020.
    if (containsAny(t, {"v-gamut", "vgamut"}))
        return "V-Gamut";
    if (contains(t, "2020"))
        return "Rec.2020";
    if (contains(t, "709"))
        return "Rec.709";
    return std::nullopt;
}

std::optional<std::string> PanasonicRawLibrary::inferredCameraModel(const std::string& text) {
    struct ModelWord {
        std::string_view word;
        std::string_view model;
    };
    // Longer words first where one holds another ("bs1h" before "s1h", "gh5s" before "gh5").
    static constexpr std::array<ModelWord, 11> table{{
        {"varicam", "VARICAM"},
        {"eva1", "AU-EVA1"},
        {"bs1h", "LUMIX BS1H"},
        {"s1h", "LUMIX S1H"},
        {"s1iix", "LUMIX S1IIX"},
        {"s5iix", "LUMIX S5IIX"},
        {"s5ii", "LUMIX S5II"},
        {"gh7", "LUMIX GH7"},
        {"gh6", "LUMIX GH6"},
        {"gh5s", "LUMIX GH5S"},
        {"gh5", "LUMIX GH5"},
    }};
    const std::string t = lower(text);
    // The table is scanned from the top and the first word found anywhere in the text wins, so row
    // order is part of the logic. "s5iix" must also stay above "s5ii": with the rows swapped, a
    // clip named "S5IIX_01.mov" would be reported as LUMIX S5II.
    for (const auto& row : table)
        if (contains(t, row.word))
            return std::string(row.model);
    return std::nullopt;
}

std::optional<std::string>
PanasonicRawLibrary::normalizedCameraModel(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    auto trimmed = nilIfBlank(*text);
    // The maker name carries no model information and is already stored in cameraManufacturer, so
    // it counts as no model. The comparison ignores case but needs the whole text: "Panasonic
    // DC-S1H" is kept as it is.
    if (!trimmed || lower(*trimmed) == "panasonic")
        return std::nullopt;
    return trimmed;
}

std::string PanasonicRawLibrary::rawFormat(const std::string& searchText, const RawMetadataFields& fields) {
    // Recording formats are tested from the top, and V-RAW outranks the AVC families. When no
    // known word appears, the tools' own format or codec field is used, and the fixed phrase at
    // the end means the result is not empty for lack of fields.
    const std::string t = lower(searchText);
    if (containsAny(t, {"v-raw", "vraw"}))
        return "Panasonic V-RAW";
    if (containsAny(t, {"prores raw", "proresraw"}))
        return "Apple ProRes RAW from Panasonic";
    if (containsAny(t, {"blackmagic raw", "braw"}))
        return "Blackmagic RAW from Panasonic";
    if (containsAny(t, {"avc-intra", "avcintra"}))
        return "Panasonic AVC-Intra";
    if (containsAny(t, {"avc-ultra", "avcultra"}))
        return "Panasonic AVC-Ultra";
    if (contains(t, "avchd"))
        return "Panasonic AVCHD";
    return RawMetadataParser::value(fields, {"Format", "CodecID", "CompressorID"})
        .value_or("Panasonic camera media");
}

std::optional<std::string> PanasonicRawLibrary::codecVariant(const std::string& searchText,
                                                             const RawMetadataFields& fields) {
    const std::string t = lower(searchText);
    // Must come before the general AVC-Intra test, which would also match this text and lose the
    // "4K".
    if (contains(t, "avc-intra 4k"))
        return "AVC-Intra 4K";
    if (containsAny(t, {"avc-intra", "avcintra"}))
        return "AVC-Intra";
    if (containsAny(t, {"avc-ultra", "avcultra"}))
        return "AVC-Ultra";
    // V-RAW is tested last here but first in rawFormat. A text holding both "vraw" and "avc-intra"
    // therefore gives the format "Panasonic V-RAW" with the variant "AVC-Intra".
    if (containsAny(t, {"v-raw", "vraw"}))
        return "V-RAW";
    return RawMetadataParser::value(fields, {"Format_Profile", "FormatProfile", "CodecID", "CompressorID"});
}

kit::RawClipMetadata PanasonicRawLibrary::extractMetadata(const std::filesystem::path& file) const {
    // This is the one place the method throws itself, and it does so before any tool is started.
    if (!isSupported(lowerExtension(file)))
        throw RawKitError(RawKitError::Kind::unsupportedFile,
                          "PanasonicRawKit cannot handle " + fileName(file));
    kit::RawClipMetadata record;
    record.warnings = {std::string(kSdkWarning)};
    RawMetadataFields fields;
    // The order of the three runs sets precedence: mergeMissing fills gaps only, so ExifTool's
    // value for a key survives when a later tool reports the same key. Reordering the blocks would
    // change which tool's reading ends up in the record.
    if (auto exif = KitToolRuns::exifToolFields(findTool_, file, record.warnings))
        KitToolRuns::mergeMissing(fields, *exif);
    else
        record.warnings.emplace_back(kExifToolWarning);
    if (auto media = KitToolRuns::mediaInfoFields(findTool_, file, record.warnings))
        KitToolRuns::mergeMissing(fields, *media);
    if (auto probe = KitToolRuns::ffprobeFields(findTool_, file, record.warnings))
        KitToolRuns::mergeMissing(fields, *probe);
    // Built after the last merge, so that format, codec and model words from all three tools can
    // be found in it.
    const std::string search = KitToolRuns::searchText(file, fields);
    auto value = [&](std::initializer_list<std::string_view> aliases) {
        return RawMetadataParser::value(fields, aliases);
    };

    // Colour words are taken from the colour fields, or else from the file's name. Every other
    // value (dates, sizes, frame counts, hexadecimal ids) would give "709", "2020" or "pq" by
    // chance and report a colour the camera never recorded.
    const std::string name = fileName(file);
    const auto gammaText = value({"Gamma", "TransferFunction", "TransferCharacteristics", "PictureProfile"});
    const auto gamutText = value({"Gamut", "ColorSpace", "ColorPrimaries", "ColourPrimaries"});
    // One rate serves as the timecode, recording and playback rate below, so the record does not
    // distinguish off-speed recording.
    const auto rate = doubleValue(value({"FrameRate", "VideoFrameRate", "avg_frame_rate"}));

    record.cameraManufacturer = "Panasonic";
    // Guessing from the search text happens only when no model field is present. A field that
    // normalizes to nothing, such as "Panasonic", leaves the model unset.
    if (const auto model = value({"Model", "Device Model Name", "Camera Model"}))
        record.cameraModel = normalizedCameraModel(model);
    else
        record.cameraModel = inferredCameraModel(search);
    record.sensorMode = value({"Video Format", "ImageSize", "FrameSize"});
    record.rawFormat = rawFormat(search, fields);
    record.codecVariant = codecVariant(search, fields);
    record.clipName = value({"FileName", "Title"}).value_or(fileStem(file));
    record.startTimecode = value({"TimeCode", "TimeCode_FirstFrame", "StartTimecode", "timecode"});
    record.timecodeFPS = rate;
    record.duration = durationValue(value({"Duration", "format.duration"}));
    record.recordingFPS = rate;
    record.playbackFPS = rate;
    // The file name is consulted only when no colour field exists at all; a field with
    // unrecognised wording does not fall back to it. Without a gamma field, "A001_V-Log.mov" gives
    // V-Log.
    record.captureGamma = normalizedGamma(gammaText ? gammaText : std::optional<std::string>(name));
    record.captureGamut = normalizedGamut(gamutText ? gamutText : std::optional<std::string>(name));
    if (record.captureGamma || record.captureGamut)
        record.colorScience = "Panasonic V-Log / V-Gamut";
    // The ISO and exposure index lists overlap in reverse preference, so a clip that reports
    // nothing but ISO gets the same value in both.
    record.iso = value({"ISO", "Sensitivity", "RecommendedExposureIndex"});
    record.ei = value({"ExposureIndex", "RecommendedExposureIndex", "ISO"});
    record.whiteBalance = value({"WhiteBalance", "ColorTemperature"});
    record.shutter = value({"ShutterSpeed", "ExposureTime", "ShutterAngle"});
    record.aperture = value({"FNumber", "Aperture"});
    record.nd = value({"NDFilter"});
    record.lensModel = value({"LensModel", "Lens", "FocalLength"});
    // The list is separate from the aliases read above: avg_frame_rate, for instance, can supply
    // the rate but is not among the payload keys. When adding a key, raise the declared array size
    // with it; too small a size does not compile, and too large a one leaves empty keys at the
    // end.
    record.rawPayload = KitToolRuns::selectedPayload(fields, kPayloadKeys);
    return record;
}

RawPreviewImage PanasonicRawLibrary::generatePreview(const std::filesystem::path& file,
                                                     const RawPreviewOptions& options) const {
    auto image =
        KitPreview::poster("Panasonic", "Metadata preview", fileName(file), SystemColors::blue, options, id(),
                           {"Panasonic decoder unavailable; generated metadata poster preview"});
    // These labels are fixed for the poster and do not come from the clip's own metadata.
    image.appliedGamma = "V-Log";
    image.appliedGamut = "V-Gamut";
    return image;
}

} // namespace kb
