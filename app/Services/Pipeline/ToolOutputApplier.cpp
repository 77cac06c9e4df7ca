// Sidecar, ffprobe and MediaInfo results written into the clip record.
#include "Services/Pipeline/ToolOutputApplier.h"

#include "GenericRawKit/KitText.h"
#include "Services/Interpreters/InterpretedMetadataApplier.h"
#include "Services/Pipeline/MetadataPipelineRules.h"
#include "Services/Pipeline/MetadataResolver.h"
#include "Services/Pipeline/RawProviderEnrichment.h"
#include "Services/Tools/FFprobeColorProfile.h"
#include "Services/Tools/FFprobePayload.h"
#include "Services/Tools/FFprobeTechnicalMetadata.h"
#include "Services/Tools/MediaInfoMetadataParser.h"

#include <QString>

#include <algorithm>
#include <charconv>

namespace kb::ToolOutputApplier {

namespace {

using T = MetadataSemanticType;

// Goes through QString, so Unicode spaces are trimmed too, and bytes that are not valid UTF-8 come
// back as replacement characters.
std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

template <class V> void fill(std::optional<V>& field, const std::optional<V>& value) {
    if (!field)
        field = value;
}

// Needed beside the template because a plain string does not match std::optional<V> in template
// deduction.
void fill(std::optional<std::string>& field, const std::string& value) {
    if (!field)
        field = value;
}

void addSource(MetadataSource source, ClipMetadata& clip) {
    if (std::find(clip.metadataSources.begin(), clip.metadataSources.end(), source) ==
        clip.metadataSources.end())
        clip.metadataSources.push_back(source);
}

// Takes the first list by value and extends that copy, so the clip's own candidates stay untouched
// until the resolver's result is assigned.
std::vector<MetadataCandidate> joined(std::vector<MetadataCandidate> a,
                                      const std::vector<MetadataCandidate>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A readable codec is kept in trimmed form; the new name is used only when there is none. "0x0000"
// gives way, " prores " becomes "prores".
void applyCodec(const std::string& normalized, ClipMetadata& clip) {
    if (const auto readable = readableExistingCodec(clip.codec))
        clip.codec = readable;
    else
        clip.codec = normalized;
}

} // namespace

// Gives the trimmed codec, or nothing when it is absent, blank or a placeholder. applyCodec and
// applyMediaInfo use it to decide whether a better name may take its place.
std::optional<std::string> readableExistingCodec(const std::optional<std::string>& codec) {
    if (!codec)
        return std::nullopt;
    const std::string text = trimmed(*codec);
    if (text.empty())
        return std::nullopt;
    std::string lower = kittext::lower(text);
    if (lower == "unknown" || lower == "0x0000")
        return std::nullopt;
    // Erases until no "[0]" is left, so "[0][0][0][0]" ends up empty and counts as unreadable. The
    // lowered copy serves the test alone; "[0]abc" is returned whole, with its marker.
    for (size_t at; (at = lower.find("[0]")) != std::string::npos;)
        lower.erase(at, 3);
    if (lower.empty())
        return std::nullopt;
    return text;
}

std::optional<double> doubleFromSidecarFPS(const std::string& text) {
    QString s = QString::fromStdString(text);
    // "fps" must go before "p": the other way round "25fps" would turn into "25fs" and no longer
    // match. "25 fps" and "25p" both give 25.
    s.remove(QStringLiteral("fps"), Qt::CaseInsensitive);
    s.remove(QStringLiteral("p"), Qt::CaseInsensitive);
    return kittext::strictDouble(s.trimmed().toStdString());
}

// Angles get one fixed decimal, so "180deg" and "180.0deg" both become "180.0". A text without
// "deg", such as "1/48", or one whose rest is not a number comes back trimmed but otherwise
// unchanged.
std::string normalizedSidecarShutter(const std::string& text) {
    const std::string t = trimmed(text);
    QString s = QString::fromStdString(t);
    if (s.contains(QStringLiteral("deg"), Qt::CaseInsensitive)) {
        s.remove(QStringLiteral("deg"), Qt::CaseInsensitive);
        if (const auto value = kittext::strictDouble(s.toStdString())) {
            char buffer[64];
            const auto end =
                std::to_chars(buffer, buffer + sizeof buffer, *value, std::chars_format::fixed, 1).ptr;
            return std::string(buffer, end);
        }
    }
    return t;
}

// Missing and blank values add nothing. Priority 250 lies below the 300 of the ffprobe candidates,
// and bestCandidate compares priority before confidence.
void appendMediaInfoCandidate(MetadataSemanticType type, const std::optional<std::string>& value,
                              const std::string& rawKey, std::vector<MetadataCandidate>& candidates) {
    if (!value)
        return;
    const std::string text = trimmed(*value);
    if (text.empty())
        return;
    candidates.push_back(MetadataCandidate::make({.semanticType = type,
                                                  .rawKey = rawKey,
                                                  .value = text,
                                                  .source = MetadataSource::mediaInfo,
                                                  .confidence = MetadataConfidence::medium,
                                                  .priority = 250,
                                                  .rawPayloadReference = "mediaInfoJSON"}));
}

std::string mapText(const std::map<std::string, std::string>& map) {
    if (map.empty())
        return "[:]";
    // The replace handler matters: with the default one, dump throws on bytes that are not UTF-8.
    // Quotes and control characters in keys and values are escaped.
    auto quoted = [](const std::string& text) {
        return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    // std::map iterates in key order, so equal maps give equal text, such as ["a": "1", "b": "2"].
    std::string out = "[";
    for (const auto& [key, value] : map) {
        if (out.size() > 1)
            out += ", ";
        out += quoted(key) + ": " + quoted(value);
    }
    return out + "]";
}

// Goes through the candidates in their order and fills empty clip fields, so the first candidate
// for a field wins and earlier sources are kept. Afterwards the sidecar's candidates join the
// clip's and the colour is resolved again. A sidecar without candidates changes nothing and is not
// listed as a source.
void apply(const SidecarMetadata& sidecar, ClipMetadata& clip) {
    if (sidecar.candidates.empty())
        return;
    auto& rec = clip.recording;
    for (const auto& c : sidecar.candidates) {
        switch (c.semanticType) {
        case T::pictureProfile:
            fill(rec.pictureProfile, c.value);
            break;
        case T::recordingMode:
            fill(rec.recordingMode, c.value);
            break;
        case T::captureFPS:
            fill(rec.captureFPS, c.value);
            break;
        case T::formatFPS:
            fill(rec.formatFPS, c.value);
            // The text field and the numeric rate are filled independently. If the text does not
            // parse, the rate stays empty and a later formatFPS candidate can still supply it.
            if (!clip.frameRate)
                clip.frameRate = doubleFromSidecarFPS(c.value);
            break;
        case T::startTimecode:
            // Not a plain fill: a sidecar timecode may replace an existing one when the rule
            // allows it, and the rule is asked again for each such candidate against the clip as
            // it then stands.
            if (MetadataPipelineRules::shouldReplaceTimecode(clip.timecodeInfo, clip.timecode, c.value,
                                                             MetadataSource::sidecar)) {
                clip.timecode = c.value;
                ClipTimecode tc;
                tc.startTimecode = c.value;
                tc.source = MetadataSource::sidecar;
                if (c.rawKey)
                    tc.rawFields[*c.rawKey] = c.value;
                tc.confidence = c.confidence;
                clip.timecodeInfo = tc;
            }
            break;
        case T::cameraModel:
            // Camera names and the RAW format use the normalised value, while the other fields
            // keep the sidecar's own wording.
            fill(clip.camera.model, c.normalizedValue);
            break;
        case T::cameraManufacturer:
            fill(clip.camera.manufacturer, c.normalizedValue);
            break;
        case T::lensModel:
            fill(clip.lens.model, c.value);
            break;
        case T::iso:
        case T::ei:
            // ISO and EI share one clip field, so whichever comes first in the list is kept.
            fill(rec.iso, c.value);
            break;
        case T::whiteBalance:
            fill(rec.whiteBalance, c.value);
            break;
        case T::tint:
            fill(rec.tint, c.value);
            break;
        case T::shutter:
            fill(rec.shutter, normalizedSidecarShutter(c.value));
            break;
        case T::aperture:
            fill(clip.lens.aperture, c.value);
            break;
        case T::nd:
            fill(rec.ndFilter, c.value);
            break;
        case T::lut:
        case T::look:
            // LUT and look share one field in the same way; the first one stays.
            fill(clip.raw.embeddedLUT, c.value);
            break;
        case T::umid:
            fill(rec.umid, c.value);
            break;
        case T::colorScience:
            fill(clip.raw.colorScience, c.value);
            break;
        case T::rawFormat:
            fill(clip.raw.format, c.normalizedValue);
            // The codec is handled apart from raw.format: a filled format does not stop an
            // unreadable codec from being replaced.
            applyCodec(c.normalizedValue, clip);
            break;
        default:
            break;
        }
    }
    // The new list includes the earlier candidates, so assigning the result loses none of the
    // input to the resolver. Resolving the sidecar's candidates alone would let it override
    // stronger sources.
    const auto resolved =
        MetadataResolver{}.resolveColor(joined(clip.resolvedColor.candidates, sidecar.candidates));
    clip.resolvedColor = resolved;
    // Unlike the fills above, a selection overwrites the colour field, since it already takes the
    // earlier candidates into account. No selection leaves the field as it was.
    if (resolved.selectedGamma)
        clip.colorInfo.cameraGamma = resolved.selectedGamma;
    if (resolved.selectedGamut)
        clip.colorInfo.cameraGamut = resolved.selectedGamut;
    if (resolved.selectedColorSpace)
        clip.colorInfo.colorSpace = *resolved.selectedColorSpace;
    // The colour info names the sidecar only when a gamma or gamut was selected, whichever source
    // supplied it; the clip's own source list gets it in any case.
    if (resolved.selectedGamma || resolved.selectedGamut)
        MetadataPipelineRules::appendSource(MetadataSource::sidecar, clip.colorInfo);
    addSource(MetadataSource::sidecar, clip);
}

// Fills technical fields that are still empty, then merges the colour tags and adds them as
// candidates. JSON that cannot be decoded leaves those fields alone and raises no warning here, in
// contrast to applyMediaInfo.
void applyFFprobe(const std::string& json, ClipMetadata& clip) {
    std::optional<FFprobePayload> payload;
    try {
        payload = FFprobePayload::decode(json);
    } catch (const std::exception&) {
    }
    if (payload) {
        const auto tech = technicalMetadata(*payload);
        fill(clip.durationSeconds, tech.durationSeconds);
        fill(clip.width, tech.width);
        fill(clip.height, tech.height);
        fill(clip.frameRate, tech.frameRate);
        fill(clip.codec, tech.codec);
        fill(clip.timecode, tech.timecode);
        fill(clip.audioChannels, tech.audioChannels);
        // Taken as a whole list or not at all; tracks from two sources are not mixed.
        if (clip.audioTracks.empty())
            clip.audioTracks = tech.audioTracks;
        fill(clip.desqueezeFactor, tech.desqueezeFactor);
        if (tech.timecode && MetadataPipelineRules::shouldReplaceTimecode(
                                 clip.timecodeInfo, clip.timecode, *tech.timecode, MetadataSource::ffprobe)) {
            ClipTimecode tc;
            tc.startTimecode = tech.timecode;
            tc.fps = tech.frameRate;
            tc.source = MetadataSource::ffprobe;
            tc.rawFields["timecode"] = *tech.timecode;
            tc.confidence = MetadataConfidence::high;
            clip.timecodeInfo = tc;
        }
        if (const auto color = ffprobeColorInfo(*payload)) {
            clip.colorInfo = mergedWithFFprobe(clip.colorInfo, *color);
            std::vector<MetadataCandidate> candidates;
            auto add = [&](T type, const char* key, const std::optional<std::string>& value) {
                if (value)
                    candidates.push_back(MetadataCandidate::make({.semanticType = type,
                                                                  .rawKey = key,
                                                                  .value = *value,
                                                                  .source = MetadataSource::ffprobe,
                                                                  .confidence = MetadataConfidence::high,
                                                                  .priority = 300}));
            };
            add(T::colorPrimaries, "color_primaries", color->colorPrimaries);
            add(T::transferFunction, "color_transfer", color->transferFunction);
            add(T::matrix, "color_space", color->ycbcrMatrix);
            const auto resolved = MetadataResolver{}.resolveColor(candidates);
            // Only the candidate list grows here; the gamma and gamut selected earlier stay as
            // they are. The new entries take part when a sidecar, MediaInfo or a RAW provider next
            // has the colour resolved.
            auto& list = clip.resolvedColor.candidates;
            list.insert(list.end(), resolved.candidates.begin(), resolved.candidates.end());
        }
    }
    // Stands outside the payload check, so the source is listed even when nothing could be
    // decoded.
    addSource(MetadataSource::ffprobe, clip);
}

// Works in two stages: clip fields are filled only for Sony and ZORV MXF files, while candidates
// and colour info are taken from whatever the parser found. Text that does not parse leaves one
// warning, with clip and bundle untouched.
void applyMediaInfo(const std::string& json, RawMetadataBundle& bundle, std::vector<std::string>& warnings,
                    ClipMetadata& clip) {
    SonyXOCNMediaInfoMetadata r;
    try {
        r = MediaInfoMetadataParser::sonyXOCNMetadata(json);
    } catch (const std::exception&) {
        warnings.push_back("MediaInfo JSON could not be parsed.");
        return;
    }
    // The exposure index stands in for a missing ISO, both in the clip field and in the candidate.
    const auto iso = r.iso ? r.iso : r.exposureIndex;
    if (r.isSonyMXF || r.isZORVMXF) {
        // The parsed name goes first. Without one, a ZORV file is named ZORV, even if the Sony
        // flag is set as well, and the rest are named Sony.
        fill(clip.camera.manufacturer, r.cameraManufacturer ? *r.cameraManufacturer
                                       : r.isZORVMXF        ? "ZORV"
                                                            : "Sony");
        fill(clip.camera.model, r.cameraModel);
        fill(clip.raw.format, r.rawFormat);
        fill(clip.raw.colorScience, r.colorScience);
        // Zero or negative sizes count as missing. The assignment is direct, so when MediaInfo has
        // no width either, a stored 0 becomes empty.
        if (!clip.width || *clip.width < 1)
            clip.width = r.width;
        if (!clip.height || *clip.height < 1)
            clip.height = r.height;
        // Works like applyCodec, except that the RAW format may be absent; an unreadable codec is
        // then cleared.
        if (const auto readable = readableExistingCodec(clip.codec))
            clip.codec = readable;
        else
            clip.codec = r.rawFormat;
        fill(clip.durationSeconds, r.duration);
        fill(clip.frameRate, r.frameRate);
        fill(clip.recording.iso, iso);
        fill(clip.recording.whiteBalance, r.whiteBalance);
        fill(clip.recording.shutter, r.shutter);
        fill(clip.lens.model, r.lens);
        // Plain text and structured timecode change together, with the MXF frame rate as the
        // timecode's rate and medium confidence.
        if (r.startTimecode &&
            MetadataPipelineRules::shouldReplaceTimecode(clip.timecodeInfo, clip.timecode, *r.startTimecode,
                                                         MetadataSource::mediaInfo)) {
            clip.timecode = r.startTimecode;
            ClipTimecode tc;
            tc.startTimecode = r.startTimecode;
            tc.fps = r.frameRate;
            tc.source = MetadataSource::mediaInfo;
            tc.confidence = MetadataConfidence::medium;
            clip.timecodeInfo = tc;
        }
    }
    std::vector<MetadataCandidate> candidates;
    appendMediaInfoCandidate(T::cameraManufacturer, r.cameraManufacturer, "MediaInfo.cameraManufacturer",
                             candidates);
    appendMediaInfoCandidate(T::cameraModel, r.cameraModel, "MediaInfo.cameraModel", candidates);
    appendMediaInfoCandidate(T::rawFormat, r.rawFormat, "MediaInfo.rawFormat", candidates);
    appendMediaInfoCandidate(T::gamma, r.gamma, "MediaInfo.gamma", candidates);
    appendMediaInfoCandidate(T::gamut, r.gamut, "MediaInfo.gamut", candidates);
    appendMediaInfoCandidate(T::colorScience, r.colorScience, "MediaInfo.colorScience", candidates);
    appendMediaInfoCandidate(T::iso, iso, "MediaInfo.iso", candidates);
    appendMediaInfoCandidate(T::whiteBalance, r.whiteBalance, "MediaInfo.whiteBalance", candidates);
    appendMediaInfoCandidate(T::shutter, r.shutter, "MediaInfo.shutter", candidates);
    appendMediaInfoCandidate(T::lensModel, r.lens, "MediaInfo.lens", candidates);
    appendMediaInfoCandidate(T::reel, r.reel, "MediaInfo.reel", candidates);
    appendMediaInfoCandidate(T::clipName, r.clipName, "MediaInfo.clipName", candidates);
    appendMediaInfoCandidate(T::startTimecode, r.startTimecode, "MediaInfo.startTimecode", candidates);
    // Uses the same number format as the RAW providers, so a rate of 24 reads "24.0" from both and
    // does not differ by spelling.
    if (r.frameRate)
        appendMediaInfoCandidate(T::formatFPS, RawProviderEnrichment::numberText(*r.frameRate),
                                 "MediaInfo.frameRate", candidates);
    // With no candidates the colour info stays as it is, and MediaInfo is not named among its
    // sources.
    if (!candidates.empty()) {
        clip.resolvedColor =
            MetadataResolver{}.resolveColor(joined(clip.resolvedColor.candidates, candidates));
        auto& color = clip.colorInfo;
        // Uses the gamma MediaInfo reported, not the resolver's selection, and fills cameraGamma
        // only when it is empty.
        if (r.gamma) {
            fill(color.cameraGamma, r.gamma);
            const QString g = QString::fromStdString(*r.gamma);
            // The order matters because the last branch takes any remaining name as a log curve.
            // HDR and log overwrite the signal type, whereas a 709 gamma sets it only when it is
            // unknown, so a clip already marked raw stays raw.
            if (InterpretedMetadataApplier::isHdrGamma(*r.gamma)) {
                color.signalType = VideoSignalType::hdr;
            } else if (g.contains(QStringLiteral("709"), Qt::CaseInsensitive)) {
                if (color.signalType == VideoSignalType::unknown)
                    color.signalType = VideoSignalType::rec709;
            } else {
                fill(color.logFormat, r.gamma);
                color.signalType = VideoSignalType::log;
            }
        }
        if (r.gamut) {
            fill(color.cameraGamut, r.gamut);
            // Only an empty or "Unknown" colour space is replaced. Gamut S-Gamut3 with gamma
            // S-Log3 gives "S-Gamut3 / S-Log3"; without a gamma the gamut stands alone.
            if (color.colorSpace == "Unknown" || color.colorSpace.empty()) {
                std::string space = *r.gamut;
                if (r.gamma)
                    space += " / " + *r.gamma;
                color.colorSpace = space;
            }
        }
        MetadataPipelineRules::appendSource(MetadataSource::mediaInfo, color);
    }
    const auto has = [&](MetadataSource s) {
        return std::find(clip.metadataSources.begin(), clip.metadataSources.end(), s) !=
               clip.metadataSources.end();
    };
    // The source list doubles as the guard for the bundle entry: if the source is already listed,
    // for instance by a RAW provider, the MediaInfo text is not stored. The ZORV check below works
    // the same way.
    if (r.isSonyXOCN && !has(MetadataSource::sonyXOCN)) {
        clip.metadataSources.push_back(MetadataSource::sonyXOCN);
        bundle.rawSDK["sony-xocn-mediainfo"] = mapText(r.rawFields);
    }
    if (r.isZORVMXF && !has(MetadataSource::zorvMetadata)) {
        clip.metadataSources.push_back(MetadataSource::zorvMetadata);
        bundle.rawSDK["zorv-mediainfo"] = mapText(r.rawFields);
    }
    // Reached whenever the JSON was parsed, even if it held nothing of use, and added after the
    // more specific sources.
    addSource(MetadataSource::mediaInfo, clip);
}

} // namespace kb::ToolOutputApplier
