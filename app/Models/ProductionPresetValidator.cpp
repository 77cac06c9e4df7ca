// Production preset checks and their warning texts.
#include "Models/ProductionPresetValidator.h"

#include <QString>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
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

std::string lowerCased(std::string_view text) {
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

// The first present value of a chain; a present but blank value is kept, not skipped.
template <class... Opts> std::optional<std::string> firstPresent(const Opts&... options) {
    std::optional<std::string> result;
    ((result ? void() : void(result = options)), ...);
    return result;
}

} // namespace

std::string ProductionPresetValidator::normalize(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status); U_SUCCESS(status))
        u = nfc->normalize(u, status);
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
    std::string joined;
    for (const auto* text :
         {&clip.rawMetadata.exifToolJSON, &clip.rawMetadata.ffprobeJSON, &clip.rawMetadata.mediaInfoJSON}) {
        if (!*text)
            continue;
        if (!joined.empty())
            joined += ' ';
        joined += **text;
    }
    if (joined.empty())
        return std::nullopt;
    const std::string lower = lowerCased(joined);
    for (std::string_view name : knownSoftware)
        if (lower.find(lowerCased(name)) != std::string::npos)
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
