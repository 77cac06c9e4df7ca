// Production preset checks and their warning texts.
#include "Models/ProductionPresetValidator.h"

#include <QString>

#include "GenericRawKit/KitText.h"
#include "GenericRawKit/ToolJson.h"

#include <nlohmann/json.hpp>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace kb {

namespace {

constexpr std::string_view knownSoftware[] = {
    "DaVinci Resolve", "Adobe Premiere", "Adobe Media Encoder", "Final Cut Pro", "Compressor", "QuickTime",
    "Atomos",          "Ninja",
};

std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

std::string joinedList(const std::vector<std::string>& entries) {
    std::string out;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i)
            out += ", ";
        out += entries[i];
    }
    return out;
}

// Fields that name the application that wrote or last processed a file. ExifTool keys
// carry a group prefix ("Main:Software", "Doc1:Encoder"), so after an exact look-up a key
// matches by its end; it never matches by mere containment.
constexpr std::string_view exifToolSoftwareKeys[] = {
    "Software",      "SoftwareVersion", "Encoder", "CreatorTool", "HistorySoftwareAgent",
    "SoftwareAgent", "WritingApp",
};
constexpr std::string_view ffprobeSoftwareKeys[] = {"encoder", "software"};
constexpr std::string_view mediaInfoSoftwareKeys[] = {"Encoded_Application", "Writing_Application",
                                                      "Encoded_Library"};

// The tools' own texts, read as the tool layer reads them: a number beyond a double's range
// keeps its text instead of costing the whole report.
std::optional<nlohmann::ordered_json> parsedJson(const std::string& text) {
    try {
        return ToolJson::parse(text, ToolJson::Overflow::text);
    } catch (const ToolJsonError&) {
        return std::nullopt;
    }
}

void collectStrings(const nlohmann::ordered_json& value, std::vector<std::string>& out) {
    if (value.is_string())
        out.push_back(value.get<std::string>());
    else if (value.is_array() || value.is_object())
        for (const auto& element : value)
            collectStrings(element, out);
}

// The values of an object's members named by `keys`: for each key the member of exactly
// that name, or else every member whose name ends with it (ignoring case).
template <size_t N>
void collectMembers(const nlohmann::ordered_json& object, const std::string_view (&keys)[N],
                    std::vector<std::string>& out) {
    if (!object.is_object())
        return;
    for (std::string_view key : keys) {
        if (auto it = object.find(std::string(key)); it != object.end()) {
            collectStrings(*it, out);
            continue;
        }
        const std::string wanted = kittext::asciiLower(key);
        for (auto it = object.begin(); it != object.end(); ++it)
            if (kittext::asciiLower(it.key()).ends_with(wanted))
                collectStrings(it.value(), out);
    }
}

// ExifTool answers an array with one object per file; structured tags nest further objects.
void collectExifToolValues(const nlohmann::ordered_json& json, std::vector<std::string>& out) {
    if (json.is_object())
        collectMembers(json, exifToolSoftwareKeys, out);
    if (json.is_array() || json.is_object())
        for (const auto& element : json)
            if (element.is_array() || element.is_object())
                collectExifToolValues(element, out);
}

void collectFFprobeValues(const nlohmann::ordered_json& json, std::vector<std::string>& out) {
    if (!json.is_object())
        return;
    if (auto format = json.find("format"); format != json.end() && format->is_object())
        if (auto tags = format->find("tags"); tags != format->end())
            collectMembers(*tags, ffprobeSoftwareKeys, out);
    if (auto streams = json.find("streams"); streams != json.end() && streams->is_array())
        for (const auto& stream : *streams)
            if (stream.is_object())
                if (auto tags = stream.find("tags"); tags != stream.end())
                    collectMembers(*tags, ffprobeSoftwareKeys, out);
}

void collectMediaInfoValues(const nlohmann::ordered_json& json, std::vector<std::string>& out) {
    if (!json.is_object())
        return;
    auto media = json.find("media");
    if (media == json.end() || !media->is_object())
        return;
    auto tracks = media->find("track");
    if (tracks == media->end())
        return;
    if (tracks->is_object())
        collectMembers(*tracks, mediaInfoSoftwareKeys, out);
    else if (tracks->is_array())
        for (const auto& track : *tracks)
            collectMembers(track, mediaInfoSoftwareKeys, out);
}

// True when `name` occurs in `text` with no letter or digit glued to either end; bytes of
// non-ASCII characters count as letters.
bool containsWholeWords(std::string_view text, std::string_view name) {
    const auto isWordByte = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
    };
    if (name.empty())
        return false;
    for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at == 0 || !isWordByte(static_cast<unsigned char>(text[at - 1]))) &&
            (end == text.size() || !isWordByte(static_cast<unsigned char>(text[end]))))
            return true;
    }
    return false;
}

// The first present value of a chain; a present but blank value is kept, not skipped.
template <class... Opts> std::optional<std::string> firstPresent(const Opts&... options) {
    std::optional<std::string> result;
    ((result ? void() : void(result = options)), ...);
    return result;
}

} // namespace

std::string ProductionPresetValidator::normalize(std::string_view text) {
    const std::string composed = kittext::nfc(text);
    // ICU for the rest: its lower-casing follows the context rules of the Unicode mapping (a word-final
    // sigma becomes ς), and only it knows the Alphabetic property and numeric values.
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(composed.data(), static_cast<int32_t>(composed.size())));
    u.toLower(icu::Locale::getRoot());
    icu::UnicodeString kept;
    for (int32_t i = 0; i < u.length();) {
        const UChar32 c = u.char32At(i);
        if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
            u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE)
            kept.append(c);
        i += U16_LENGTH(c);
    }
    std::string out;
    kept.toUTF8String(out);
    return out;
}

bool ProductionPresetValidator::matchesAny(std::string_view value, const std::vector<std::string>& entries) {
    const std::string v = normalize(value);
    for (const std::string& entry : entries) {
        const std::string e = normalize(entry);
        if (v == e)
            return true;
        if (!v.empty() && !e.empty() && (v.find(e) != std::string::npos || e.find(v) != std::string::npos))
            return true;
    }
    return false;
}

std::optional<std::string> ProductionPresetValidator::encoderSoftwareText(const ClipMetadata& clip) {
    // Only the values of the fields that name the writing application are searched: the
    // tools' key names ("CompressorName") and container names ("QuickTime / MOV") would
    // otherwise name a finishing application for every camera-original MOV.
    std::vector<std::string> values;
    if (const auto& text = clip.rawMetadata.exifToolJSON)
        if (auto json = parsedJson(*text))
            collectExifToolValues(*json, values);
    if (const auto& text = clip.rawMetadata.ffprobeJSON)
        if (auto json = parsedJson(*text))
            collectFFprobeValues(*json, values);
    if (const auto& text = clip.rawMetadata.mediaInfoJSON)
        if (auto json = parsedJson(*text))
            collectMediaInfoValues(*json, values);
    if (values.empty())
        return std::nullopt;
    std::string joined;
    for (const std::string& value : values) {
        joined += value;
        joined += '\n';
    }
    const std::string lower = kittext::lower(joined);
    for (std::string_view name : knownSoftware)
        if (containsWholeWords(lower, kittext::lower(name)))
            return std::string(name);
    return std::nullopt;
}

std::vector<std::string> ProductionPresetValidator::validate(const ClipMetadata& clip,
                                                             const ProductionPreset& preset) const {
    std::vector<std::string> warnings;
    if (!preset.isEnabled || !preset.hasRules())
        return warnings;
    const std::string leadIn = std::string(warningPrefix) + " '" +
                               (trimmed(preset.name).empty() ? std::string(warningPrefix) : preset.name) +
                               "'";

    const auto textCheck = [&](const char* label, const std::vector<std::string>& expected,
                               const std::optional<std::string>& clipValue) {
        if (expected.empty())
            return;
        const std::string value = clipValue ? trimmed(*clipValue) : std::string();
        if (value.empty())
            warnings.push_back(leadIn + ": missing " + label + "; expected " + joinedList(expected) + ".");
        else if (!matchesAny(value, expected))
            warnings.push_back(leadIn + ": " + label + " '" + value + "' does not match expected '" +
                               joinedList(expected) + "'.");
    };
    textCheck("camera manufacturer", preset.expectedCameraManufacturers, clip.camera.manufacturer);
    textCheck("camera model", preset.expectedCameraModels,
              firstPresent(clip.camera.model, clip.camera.deviceModelName, clip.colorInfo.detectedCamera));
    textCheck("codec/RAW format", preset.expectedCodecOrRawFormats,
              firstPresent(clip.raw.format, clip.codec));
    textCheck(
        "gamma", preset.expectedGammas,
        firstPresent(clip.resolvedColor.selectedGamma, clip.colorInfo.cameraGamma, clip.colorInfo.logFormat));
    textCheck("gamut", preset.expectedGamuts,
              firstPresent(clip.resolvedColor.selectedGamut, clip.colorInfo.cameraGamut));

    if (preset.requiresTimecode && (!clip.timecode || trimmed(*clip.timecode).empty()))
        warnings.push_back(leadIn + ": missing required timecode.");

    if (preset.requiredAudioChannels && *preset.requiredAudioChannels >= 1) {
        std::int64_t actual = 0;
        if (clip.audioChannels) {
            actual = *clip.audioChannels;
        } else {
            for (const AudioTrackMetadata& track : clip.audioTracks)
                actual += track.channelCount.value_or(0);
        }
        if (actual != *preset.requiredAudioChannels)
            warnings.push_back(leadIn + ": audio channels '" + std::to_string(actual) +
                               "' do not match expected '" + std::to_string(*preset.requiredAudioChannels) +
                               "'.");
    }

    if (!preset.allowedEncoderSoftware.empty())
        if (const auto software = encoderSoftwareText(clip);
            software && !matchesAny(*software, preset.allowedEncoderSoftware))
            warnings.push_back(leadIn + ": encoder/software '" + *software + "' is not in allowed list '" +
                               joinedList(preset.allowedEncoderSoftware) + "'.");
    return warnings;
}

ClipMetadata ProductionPresetValidator::applying(const ProductionPreset& preset,
                                                 const ClipMetadata& clip) const {
    ClipMetadata copy = clip;
    std::erase_if(copy.warnings, [](const std::string& w) { return w.starts_with(warningPrefix); });
    const std::vector<std::string> kept = copy.warnings;
    for (std::string& warning : validate(copy, preset))
        if (std::find(kept.begin(), kept.end(), warning) == kept.end())
            copy.warnings.push_back(std::move(warning));
    return copy;
}

} // namespace kb
