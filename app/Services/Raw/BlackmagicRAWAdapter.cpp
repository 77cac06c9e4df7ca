// Blackmagic RAW SDK search, ExtractMetadata reading and the merge into a base clip.
#include "Services/Raw/BlackmagicRAWAdapter.h"

#include "GenericRawKit/KitText.h"
#include "GenericRawKit/KitToolRuns.h"
#include "GenericRawKit/RawCLIProvider.h"
#include "GenericRawKit/RawProcessRunner.h"
#include "GenericRawKit/TextDecoding.h"

#include <QString>

#include <algorithm>

namespace kb {

namespace fs = std::filesystem;
using kittext::contains;
using kittext::containsAll;
using Table = std::map<std::string, std::string>;

namespace {

// The error_code overload turns a path that cannot be examined into "not there" instead of an
// exception, so a search moves on to its next candidate.
bool pathExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// Tells a missing key from a present one: a key with an empty value gives an empty string, not
// nothing. Use lookUp where blank values should be passed over.
std::optional<std::string> valueOf(const Table& table, const std::string& key) {
    const auto it = table.find(key);
    return it == table.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// The order of the keys is their priority. A blank value counts as missing, so a later key can
// still answer.
std::optional<std::string> lookUp(const Table& table, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (auto value = valueOf(table, key); value && nilIfBlank(*value))
            return value;
    return std::nullopt;
}

// Applies lookUp's blank rule to values that were already fetched, again with the first usable one
// winning.
std::optional<std::string> firstNonEmpty(std::initializer_list<std::optional<std::string>> values) {
    for (const auto& value : values)
        if (value && nilIfBlank(*value))
            return value;
    return std::nullopt;
}

// Lookup keys elsewhere in this class must be spelled in the form made here. Characters are
// replaced one for one and runs are not merged: "Off-Speed / Rate" becomes "off_speed___rate".
std::string normalizedKey(std::string_view text) {
    std::string key = kittext::lower(trimWhitespace(text));
    for (char& c : key)
        if (c == ' ' || c == '-' || c == '/')
            c = '_';
    return key;
}

// Blank text becomes nothing, which lets the normalizers below treat blank and missing input
// alike.
std::optional<std::string> lowerTrimmed(const std::optional<std::string>& text) {
    const auto trimmed = text ? nilIfBlank(*text) : std::nullopt;
    return trimmed ? std::optional<std::string>(kittext::lower(*trimmed)) : std::nullopt;
}

} // namespace

BlackmagicRAWAdapter::Environment BlackmagicRAWAdapter::Environment::application() {
    // The developer's checkout folders (under the working folder or a home folder) are not searched:
    // a framework or program planted where the application was started must not count or run.
    Environment env;
    env.resourcesFolder = RawCLIProvider::mainResourcesFolder();
    // The order is the search order, since sdkLibraryURL() stops at the first folder that exists.
    env.installedFrameworks = {
        "/Library/Application Support/Blackmagic Design/Blackmagic RAW/BlackmagicRawAPI.framework",
        "/Applications/Blackmagic RAW/Blackmagic RAW SDK/Mac/Libraries/BlackmagicRawAPI.framework",
        "/Applications/Blackmagic RAW/Blackmagic RAW "
        "Player.app/Contents/Frameworks/BlackmagicRawAPI.framework",
        "/Applications/DaVinci Resolve/DaVinci Resolve.app/Contents/Frameworks/BlackmagicRawAPI.framework",
    };
    env.installedSdkRoot = "/Applications/Blackmagic RAW/Blackmagic RAW SDK/Mac";
    return env;
}

// Picks one root and stays with it. When both folders exist, the second is not searched, even if
// the first lacks the framework or a tool.
std::optional<fs::path> BlackmagicRAWAdapter::resourceRoot() const {
    if (!environment_.resourcesFolder)
        return std::nullopt;
    for (const char* name : {"BlackmagicRAWSDK", "Blackmagic RAW Mac"})
        if (pathExists(*environment_.resourcesFolder / name))
            return *environment_.resourcesFolder / name;
    return std::nullopt;
}

// A framework in the application's resources comes before the installed ones. Without a resource
// root only the installed places are tried.
std::optional<fs::path> BlackmagicRAWAdapter::sdkLibraryURL() const {
    std::vector<fs::path> candidates;
    if (const auto root = resourceRoot())
        candidates.push_back(*root / "Libraries" / "BlackmagicRawAPI.framework");
    candidates.insert(candidates.end(), environment_.installedFrameworks.begin(),
                      environment_.installedFrameworks.end());
    for (const auto& candidate : candidates)
        if (pathExists(candidate))
            return candidate;
    return std::nullopt;
}

namespace {

// Tries the resource root before the installed SDK. A file that is there but not executable is
// passed over, so the installed copy can still be used.
std::optional<fs::path> firstExecutable(const std::optional<fs::path>& root, const fs::path& installed,
                                        const char* relative) {
    std::vector<fs::path> candidates;
    if (root)
        candidates.push_back(*root / relative);
    candidates.push_back(installed / relative);
    for (const auto& candidate : candidates)
        if (isExecutableFile(candidate))
            return candidate;
    return std::nullopt;
}

} // namespace

// This search is separate from the framework's, so sdkIsAvailable() can be true while no tool is
// found, and the other way round.
std::optional<fs::path> BlackmagicRAWAdapter::sdkExtractMetadataTool() const {
    return firstExecutable(resourceRoot(), environment_.installedSdkRoot,
                           "Samples/ExtractMetadata/ExtractMetadata");
}

std::optional<fs::path> BlackmagicRAWAdapter::sdkExtractFrameTool() const {
    return firstExecutable(resourceRoot(), environment_.installedSdkRoot,
                           "Samples/ExtractFrame/ExtractFrame");
}

// A missing tool gives an empty table, whereas a failing run throws. rawSDKMetadata passes the
// exception on, and metadata() catches it.
Table BlackmagicRAWAdapter::extractMetadata(const fs::path& file) const {
    const auto tool = sdkExtractMetadataTool();
    if (!tool)
        return {};
    // The tool runs in its own folder, so the clip's path has to be absolute; a relative one would
    // be resolved against that folder.
    const RawProcessResult result = RawProcessRunner::runResult(
        *tool, {RawProcessRunner::absolutePathArgument(file)}, tool->parent_path(), 20);
    // Invalid UTF-8 would make the record unstorable as JSON further on.
    return parseMetadata(decodeUtf8Replacing(result.stdoutText));
}

// Walks the output line by line and stores values found under a section twice. The lines
// "Processing" and "Gamma: Film" give both "gamma" and "processing.gamma" the value "Film".
Table BlackmagicRAWAdapter::parseMetadata(std::string_view output) {
    Table table;
    std::optional<std::string> section;
    std::size_t start = 0;
    while (start < output.size()) {
        auto end = output.find('\n', start);
        // The last line may lack a newline; it then runs to the end of the text.
        if (end == std::string_view::npos)
            end = output.size();
        const std::string_view line = output.substr(start, end - start);
        start = end + 1;
        // An empty line does not close a section. The section stays in force until another line
        // without a colon replaces it.
        if (line.empty())
            continue;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            // A line of nothing but spaces must not become a section with an empty name.
            if (!trimWhitespace(line).empty())
                section = normalizedKey(line);
            continue;
        }
        // Only the first colon splits the line, so "Timecode: 01:02:03:04" keeps its whole value.
        const std::string key = normalizedKey(line.substr(0, colon));
        const std::string value = trimWhitespace(line.substr(colon + 1));
        // The plain key holds the last value seen, so a later section overwrites an earlier one.
        // The section key below keeps values from differently named sections apart.
        table[key] = value;
        if (section)
            table[*section + "." + key] = value;
    }
    return table;
}

// Removes "fps" in any letter case and trims again, because "23.976 FPS" leaves a trailing space
// before the number is read.
std::optional<double> BlackmagicRAWAdapter::doubleValue(const std::optional<std::string>& text) {
    if (!text || !nilIfBlank(*text))
        return std::nullopt;
    QString rest = QString::fromStdString(*text);
    rest.remove(QStringLiteral("fps"), Qt::CaseInsensitive);
    return kittext::strictDouble(trimWhitespace(rest.toStdString()));
}

// A bare "5" or "4" must be the whole trimmed text, while "gen 5" may stand anywhere in it. Text
// that matches neither generation is returned unchanged, so unfamiliar values are not lost.
std::optional<std::string>
BlackmagicRAWAdapter::normalizeBlackmagicColorScience(const std::optional<std::string>& text) {
    const auto lower = lowerTrimmed(text);
    if (!lower)
        return std::nullopt;
    if (*lower == "5" || contains(*lower, "gen 5") || contains(*lower, "gen5"))
        return "Blackmagic Design Gen 5";
    if (*lower == "4" || contains(*lower, "gen 4") || contains(*lower, "gen4"))
        return "Blackmagic Design Gen 4";
    return text;
}

// The order of the tests decides mixed texts: one with both "video" and "gen 5" gives "Blackmagic
// Video". Text that fits no test is returned as it came.
std::optional<std::string>
BlackmagicRAWAdapter::normalizeBlackmagicGamma(const std::optional<std::string>& text,
                                               const std::optional<std::string>& colorScience) {
    const auto lower = lowerTrimmed(text);
    if (!lower)
        return std::nullopt;
    const std::string science = colorScience ? kittext::lower(*colorScience) : std::string();
    if (contains(*lower, "intermediate"))
        return "DaVinci Intermediate";
    if (containsAll(*lower, {"rec", "709"}))
        return "Rec.709";
    if (contains(*lower, "video"))
        return "Blackmagic Video";
    if (contains(*lower, "gen 5") || contains(*lower, "gen5"))
        return "Blackmagic Film Gen 5";
    if (contains(*lower, "gen 4") || contains(*lower, "gen4"))
        return "Blackmagic Film Gen 4";
    // A film curve that names no generation takes it from the colour science. "Blackmagic Design
    // Film" with "Blackmagic Design Gen 5" gives "Blackmagic Film Gen 5". Only the spelling with a
    // space is recognised here, which is the one normalizeBlackmagicColorScience produces, so pass
    // its result.
    if (contains(*lower, "film")) {
        if (contains(science, "gen 5"))
            return "Blackmagic Film Gen 5";
        if (contains(science, "gen 4"))
            return "Blackmagic Film Gen 4";
        return "Blackmagic Film";
    }
    return text;
}

// Runs from specific to general. "DaVinci Wide Gamut" also contains "wide gamut", and so may a Gen
// 5 text, so both must be tested before the plain wide gamut case or they would lose their detail.
std::optional<std::string>
BlackmagicRAWAdapter::normalizeBlackmagicGamut(const std::optional<std::string>& text) {
    const auto lower = lowerTrimmed(text);
    if (!lower)
        return std::nullopt;
    if (containsAll(*lower, {"davinci", "wide"}))
        return "DaVinci Wide Gamut";
    if (containsAll(*lower, {"rec", "709"}))
        return "Rec.709";
    if (contains(*lower, "gen 5") || contains(*lower, "gen5"))
        return "Blackmagic Design Wide Gamut Gen 5";
    if (contains(*lower, "wide gamut"))
        return "Blackmagic Design Wide Gamut";
    if (contains(*lower, "blackmagic design"))
        return "Blackmagic Design";
    return text;
}

// Maps one table to a provider record, with several accepted spellings for most fields. Unlike
// metadata(), it normalizes the colour names and does not consult ffprobe.
RawSDKMetadata BlackmagicRAWAdapter::rawSDKMetadata(const fs::path& file,
                                                    const std::string& providerID) const {
    const Table table = extractMetadata(file);
    const auto look = [&](std::initializer_list<const char*> keys) { return lookUp(table, keys); };
    // Section keys come first because the plain "gamma" may have been overwritten by a later
    // section. This text and the gamut below serve as the fallback for both the decode and the
    // capture fields.
    const auto gammaText = look({"processing.gamma", "clip.processing.gamma", "viewing_gamma", "gamma"});
    const auto gamutText = look({"processing.gamut", "clip.processing.gamut", "viewing_gamut", "gamut"});
    // Must be known before the gammas are normalized, since a plain film curve takes its
    // generation from it.
    const auto science = normalizeBlackmagicColorScience(
        look({"processing.color_science_gen", "clip.processing.color_science_gen", "viewing_bmdgen",
              "color_science_gen", "color_science"}));

    RawSDKMetadata m;
    m.providerID = providerID;
    m.cameraManufacturer =
        look({"manufacturer", "encoder_device_manufacturer"}).value_or("Blackmagic Design");
    m.cameraModel = look({"camera_type", "camera_model", "model"});
    m.sensorMode = look({"sensor_mode", "window_mode"});
    m.codecOrRawFormat = "Blackmagic RAW";
    m.colorScience = science;
    // A key meant for decoding wins over the shared text. With only "viewing_gamma: Blackmagic
    // Design Film" and "viewing_bmdgen: 5" in the output, decode and capture gamma both become
    // "Blackmagic Film Gen 5".
    m.decodeGamma = normalizeBlackmagicGamma(
        firstNonEmpty({look({"decode_gamma", "display_gamma"}), gammaText}), science);
    m.decodeGamut =
        normalizeBlackmagicGamut(firstNonEmpty({look({"decode_gamut", "display_gamut"}), gamutText}));
    m.captureGamma = normalizeBlackmagicGamma(
        firstNonEmpty({look({"capture_gamma", "camera_gamma", "record_gamma", "viewing_gamma"}), gammaText}),
        science);
    m.captureGamut = normalizeBlackmagicGamut(
        firstNonEmpty({look({"capture_gamut", "camera_gamut", "record_gamut", "viewing_gamut"}), gamutText}));
    // The general gamma and gamut describe the recording where that is known, and the decode
    // setting otherwise.
    m.gamma = m.captureGamma ? m.captureGamma : m.decodeGamma;
    m.gamut = m.captureGamut ? m.captureGamut : m.decodeGamut;
    m.whiteBalance = look({"white_balance", "white_balance_kelvin", "processing.white_balance_kelvin"});
    m.tint = look({"tint", "white_balance_tint", "processing.white_balance_tint"});
    m.iso = look({"iso", "processing.iso"});
    m.ei = look({"ei", "exposure_index"});
    // Falls back to the ISO, which ei does not: output with only "ISO: 800" leaves ei empty and
    // sets this to "800".
    m.exposureIndex = look({"exposure_index", "ei", "iso"});
    m.shutter = look({"shutter_value", "shutter", "shutter_type"});
    m.aperture = look({"aperture", "iris", "iris_value"});
    m.nd = look({"internal_nd", "nd_filter", "nd"});
    m.lens = look({"lens_type", "lens_model", "lens", "lens_name"});
    m.reel = look({"reel", "reel_name", "slate_reel"});
    // Without a usable name in the output, the clip is called after its file.
    m.clipName = look({"clip_name", "slate_clip_name", "scene"}).value_or(kittext::fileStem(file));
    m.startTimecode = look({"timecode", "start_timecode"});
    m.timecodeFPS = doubleValue(look({"timecode_fps", "timecode_rate"}));
    m.duration = doubleValue(valueOf(table, "duration"));
    m.frameRate = doubleValue(look({"frame_rate", "project_frame_rate", "playback_fps"}));
    m.offSpeedFrameRate = doubleValue(look({"off_speed_frame_rate", "recording_fps"}));
    m.lut = look({"post_3dlut_embedded_title", "post_3dlut_embedded_name", "processing.embedded_lut_title",
                  "processing.embedded_lut_name"});
    m.look = look({"look", "slate_take"});
    // The whole table is kept, section keys included, so values that no field takes up are still
    // in the record.
    m.rawPayload = table;
    // Covers both a missing tool and a run whose output held no key and value lines. The record is
    // still returned with its defaults, such as the manufacturer.
    if (table.empty())
        m.warnings.push_back("Blackmagic RAW SDK returned no metadata for " + kittext::fileName(file));
    return m;
}

// Works in three passes: the SDK table sets the codec, colour and raw blocks outright, then fills
// camera and recording fields the base clip lacks, and finally ffprobe fills what is still open.
// The order sets the priority, with base values before the SDK's and those before ffprobe's for
// the fields that are only filled.
ClipMetadata BlackmagicRAWAdapter::metadata(const fs::path& file, const fs::path&, ClipMetadata clip) const {
    clip.codec = "Blackmagic RAW";
    clip.status = ClipStatus::partiallyReadable;
    Table table;
    std::optional<std::string> timedOut;
    try {
        // The table is assigned only after a successful run, so each caught failure leaves it
        // empty and the defaults below apply.
        table = extractMetadata(file);
    } catch (const RawProcessError& error) {
        // A failing tool counts as no metadata; one that ran out of time on a busy machine also says so.
        if (error.timedOut())
            timedOut = KitToolRuns::timeoutNote(error, file);
    } catch (...) {
        // A failing or cancelled tool counts as no metadata; the clip is still scanned.
    }

    const auto nonEmpty = [&](const char* key) {
        auto value = valueOf(table, key);
        return value && !value->empty() ? value : std::nullopt;
    };
    const auto cameraType = valueOf(table, "camera_type");
    const auto manufacturer = table.count("manufacturer") ? valueOf(table, "manufacturer")
                                                          : valueOf(table, "encoder_device_manufacturer");
    // These texts go into the clip as the tool printed them, without the normalizers. With no
    // table the result is still complete: the colour space reads "Blackmagic Design / Blackmagic
    // Design Film".
    const std::string gamut = nonEmpty("viewing_gamut").value_or("Blackmagic Design");
    const std::string gamma = nonEmpty("viewing_gamma").value_or("Blackmagic Design Film");
    const auto bmdgen = nonEmpty("viewing_bmdgen");
    // A printed "5" becomes "Gen 5"; without the value the generation stays empty.
    const std::optional<std::string> generation =
        bmdgen ? std::optional<std::string>("Gen " + *bmdgen) : std::nullopt;
    const auto lut = lookUp(table, {"post_3dlut_embedded_title", "post_3dlut_embedded_name"});
    // Means that at least one key was parsed, not that colour details were among them. Confidence,
    // source and colour warning all follow from this.
    const bool known = !table.empty();

    ClipColorInfo color;
    color.signalType = VideoSignalType::raw;
    color.colorSpace = gamut + " / " + gamma;
    color.detectedCamera = cameraType;
    color.cameraGamut = gamut;
    color.cameraGamma = gamma;
    color.colorScience = generation;
    color.logFormat = gamma;
    color.embeddedLUT = lut.value_or("Embedded Blackmagic RAW LUT");
    color.confidence = known ? DetectionConfidence::high : DetectionConfidence::medium;
    color.detectionSources = {known ? "Blackmagic RAW SDK" : "File extension"};
    if (!known)
        color.colorWarnings = {"SDK metadata extraction did not return clip color details."};
    clip.colorInfo = color;
    // The raw block gets the LUT title only if one was found, while the colour block above falls
    // back to a general text. Check this one to learn whether the output named a LUT.
    clip.raw = RawClipMetadata{"Blackmagic RAW", generation, lut};

    // From here on a value already in the base clip is kept, and the SDK only fills gaps.
    if (!clip.camera.manufacturer)
        clip.camera.manufacturer = manufacturer.value_or("Blackmagic Design");
    if (!clip.camera.model)
        clip.camera.model = cameraType;
    if (!clip.camera.deviceModelName)
        clip.camera.deviceModelName = cameraType;
    // A missing key compares unequal to "1", so the mode is left open unless the tool reports
    // exactly that.
    if (!clip.recording.recordingMode && valueOf(table, "offspeed") == "1")
        clip.recording.recordingMode = "offSpeed";
    if (!clip.recording.shutter)
        clip.recording.shutter = lookUp(table, {"shutter_value", "shutter_type"});
    if (!clip.recording.ndFilter)
        clip.recording.ndFilter = valueOf(table, "internal_nd");
    // The text is lowercased first so that one removal handles both "2x" and "2X", each giving
    // 2.0. A factor still empty after this can come from ffprobe below.
    if (!clip.desqueezeFactor)
        if (auto anamorphic = valueOf(table, "anamorphic")) {
            QString text = QString::fromStdString(kittext::lower(*anamorphic));
            text.remove(u'x');
            clip.desqueezeFactor = kittext::strictDouble(text.toStdString());
        }
    // Adds the source once, even if the base clip already carries it. It is recorded whether or
    // not the tool returned anything.
    if (std::find(clip.metadataSources.begin(), clip.metadataSources.end(), MetadataSource::rawSDK) ==
        clip.metadataSources.end())
        clip.metadataSources.push_back(MetadataSource::rawSDK);
    // Depends on the framework folder alone, so it can appear beside good metadata, or be absent
    // when the tool is missing.
    if (!sdkIsAvailable())
        clip.warnings.push_back(sdkNotFoundWarning);
    if (timedOut)
        clip.warnings.push_back(*timedOut);

    // Runs after the SDK merge so that its values only fill remaining gaps, apart from the audio
    // tracks and the codec. Without a probe result the clip keeps what it has.
    if (const auto probe = environment_.ffprobe.metadata(file)) {
        if (!clip.durationSeconds)
            clip.durationSeconds = probe->durationSeconds;
        if (!clip.width)
            clip.width = probe->width;
        if (!clip.height)
            clip.height = probe->height;
        if (!clip.frameRate)
            clip.frameRate = probe->frameRate;
        if (!clip.timecode)
            clip.timecode = probe->timecode;
        if (!clip.audioChannels)
            clip.audioChannels = probe->audioChannels;
        if (!clip.desqueezeFactor)
            clip.desqueezeFactor = probe->desqueezeFactor;
        // Tracks from the probe replace those of the base clip as a whole; an empty list leaves
        // them alone.
        if (!probe->audioTracks.empty())
            clip.audioTracks = probe->audioTracks;
        // The probe's codec name replaces the one set at the start. A probe that reports none
        // leads back to "Blackmagic RAW".
        clip.codec = probe->codec.value_or("Blackmagic RAW");
    }
    return clip;
}

} // namespace kb
