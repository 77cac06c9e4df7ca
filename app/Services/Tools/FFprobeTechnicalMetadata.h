// The container-level technical summary of a file as ffprobe reports it, and the adapter that
// obtains it by running ffprobe.
#pragma once

#include "Models/ClipModels.h"
#include "Services/Tools/ExternalToolLocator.h"
#include "Services/Tools/FFprobePayload.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

struct FFprobeTechnicalMetadata {
    std::optional<double> durationSeconds;
    std::optional<int64_t> width;
    std::optional<int64_t> height;
    std::optional<double> frameRate;
    std::optional<std::string> codec;    // display name
    std::optional<std::string> timecode; // as ffprobe printed it
    std::optional<int64_t> audioChannels;
    std::vector<AudioTrackMetadata> audioTracks; // each with a fresh random id
    std::optional<double> desqueezeFactor;

    bool operator==(const FFprobeTechnicalMetadata&) const = default;
};

// Never fails: what is missing or does not convert stays absent.
FFprobeTechnicalMetadata technicalMetadata(const FFprobePayload& payload);

// Locale-free number reading of ffprobe's texts: the whole text must be a C-locale number.
std::optional<double> ffprobeReadReal(std::string_view text);
std::optional<int64_t> ffprobeReadInteger(std::string_view text);
// "30000/1001", "25", "0/0" (absent).
std::optional<double> ffprobeParseRate(const std::optional<std::string>& text);
// "h264" -> "H.264", "hevc" -> "HEVC", "brst" -> "Blackmagic RAW"; others unchanged.
std::optional<std::string> ffprobeReadableVideoCodec(const std::optional<std::string>& codec);
// Little-endian PCM names -> "Linear PCM"; others unchanged.
std::optional<std::string> ffprobeReadableAudioCodec(const std::optional<std::string>& codec);
// "1.33x" -> 1.33, "2X" -> 2; blank or unreadable: absent.
std::optional<double> ffprobeParseDesqueeze(const std::optional<std::string>& text);

class FFprobeTechnicalMetadataAdapter {
public:
    // Finds ffprobe with the application's tool search.
    FFprobeTechnicalMetadataAdapter() = default;
    // Finds ffprobe with the given locator (tests).
    explicit FFprobeTechnicalMetadataAdapter(ExternalToolLocator locator) : locator_(std::move(locator)) {}

    // Runs ffprobe (quick mode, 30 s) on `file`; absent when ffprobe is missing, fails, or prints
    // text that does not decode.
    std::optional<FFprobeTechnicalMetadata> metadata(const std::filesystem::path& file) const;

    // Decodes ffprobe JSON text the caller holds. Throws FFprobeDecodingError.
    static FFprobeTechnicalMetadata metadataFromJSON(std::string_view json);

private:
    ExternalToolLocator locator_;
};

} // namespace kb
