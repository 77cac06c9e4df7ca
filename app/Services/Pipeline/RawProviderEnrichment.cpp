// RAW provider records in the clip record.
#include "Services/Pipeline/RawProviderEnrichment.h"

#include "GenericRawKit/KitText.h"
#include "GenericRawKit/TextDecoding.h"
#include "Services/Interpreters/MetadataContext.h"
#include "Services/Pipeline/MetadataPipelineRules.h"
#include "Services/Pipeline/MetadataResolver.h"
#include "Services/Pipeline/ToolStepTimer.h"

#include <algorithm>
#include <charconv>

namespace kb {

namespace fs = std::filesystem;

namespace {

// A field that already holds a value keeps it, and an empty value leaves an empty field empty.
// Presence alone is tested, so a blank but present string also counts as filled.
template <class T> void fill(std::optional<T>& field, const std::optional<T>& value) {
    if (!field)
        field = value;
}

std::optional<std::string> numberTextOf(const std::optional<double>& value) {
    return value ? std::optional<std::string>(RawProviderEnrichment::numberText(*value)) : std::nullopt;
}

// The longest double in fixed notation has 309 digits before the point; with sign, point and one
// decimal that is 312 characters, so 400 leaves room.
std::string fixedOneDecimal(double value) {
    char text[400];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1).ptr;
    return std::string(text, end);
}

// The snapshot that providers see in canHandle. The device model name goes first and the plain
// camera model stands in when it is absent.
MetadataContext providerContext(const ClipMetadata& clip) {
    MetadataContext context;
    context.filePath = clip.path;
    context.detectedMake = clip.camera.manufacturer;
    context.detectedModel = clip.camera.deviceModelName ? clip.camera.deviceModelName : clip.camera.model;
    context.codec = clip.codec;
    context.containerType = MetadataContext::extensionOf(clip.path);
    context.avFoundation = clip.rawMetadata.avFoundation;
    context.ffprobeJSON = clip.rawMetadata.ffprobeJSON;
    context.exifToolJSON = clip.rawMetadata.exifToolJSON;
    for (const auto& sidecar : clip.sidecars)
        context.sidecarFiles.emplace_back(sidecar);
    context.existingClip = clip;
    return context;
}

// Returns a reference to one of its arguments, so both must outlive the use of the result. The
// calls below pass fields of the record, which lives through the whole of apply; a temporary would
// leave the reference dangling.
const std::optional<std::string>& either(const std::optional<std::string>& first,
                                         const std::optional<std::string>& second) {
    return first ? first : second;
}

} // namespace

// The cache is kept as a reference and must outlive this object. The registry and the clock are
// owned.
RawProviderEnrichment::RawProviderEnrichment(RawMetadataProviderRegistry registry,
                                             MetadataToolResultCache& cache, Clock clock)
    : registry_(std::move(registry)), cache_(cache), clock_(std::move(clock)) {}

bool RawProviderEnrichment::isAuthoritative(MetadataSource source) {
    return isRawSdkSource(source);
}

// A result without exponent or fraction is a bare integer and gets ".0" added: 24 becomes "24.0",
// while 23.976 and 1e+30 stay as they are.
std::string RawProviderEnrichment::numberText(double value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::string out(text, end);
    if (out.find_first_of(".eEn") == std::string::npos) // "inf" and "nan" keep their form
        out += ".0";
    return out;
}

// Goes into the cache key, so it must change whenever a stored record may no longer fit the
// provider. A provider without a version is signed "version=unknown".
std::string RawProviderEnrichment::argumentSignature(const RawMetadataProvider& provider) {
    return "v2|provider=" + provider.id() + "|version=" + provider.sdkVersion().value_or("unknown") +
           "|source=" + std::string(rawValue(provider.metadataSource()));
}

std::string RawProviderEnrichment::encodedRawSDKMetadata(const RawSDKMetadata& record) {
    try {
        return toJson(record).dump();
    } catch (const std::exception&) {
        // No JSON form (a non-finite number, bytes that are no UTF-8): the payload as text.
        std::string text = "[";
        // Anything longer than the opening bracket means a pair was already written, so a comma
        // goes first. Keys and values are inserted unescaped, which makes this text for reading
        // rather than for parsing. One pair iso/800 gives ["iso": "800"], and an empty payload
        // gives [:].
        for (const auto& [key, value] : record.rawPayload) {
            if (text.size() > 1)
                text += ", ";
            text += "\"" + key + "\": \"" + value + "\"";
        }
        return record.rawPayload.empty() ? "[:]" : text + "]";
    }
}

RawSDKMetadata RawProviderEnrichment::cachedRawSDKMetadata(const RawMetadataProvider& provider,
                                                           const fs::path& file) const {
    const std::string id = provider.id();
    const std::string tool = "rawsdk-" + id;
    const std::string executable = "/__kestrelbay_raw_provider__/" + id;
    const std::string signature = argumentSignature(provider);
    // Changed by the producer alone. When the cache answers without asking the provider it stays
    // true, and the stored entry is left in place.
    bool keep = true;
    const auto producer = [&] {
        const RawSDKMetadata record = provider.extractRawMetadata(file);
        keep = record.warnings.empty();
        return toJson(record).dump(); // throws for records without a JSON form
    };
    // Must build the key from the same tool, executable, signature and file as the cache_.json
    // calls, or it would remove a different entry. The error_code overload keeps a failed removal
    // from throwing.
    const auto forget = [&] {
        std::error_code ignored;
        fs::remove(cache_.entryPath(cache_.cacheKey(tool, executable, signature, file)), ignored);
    };

    std::string text = cache_.json(tool, executable, signature, file, producer);
    // Reads text by reference, so a second call sees the second answer. Only JSON exceptions turn
    // into an empty result; others leave the function and become a warning in applyRawProviders.
    auto decoded = [&]() -> std::optional<RawSDKMetadata> {
        try {
            return RawSDKMetadata::fromJson(nlohmann::json::parse(text));
        } catch (const nlohmann::json::exception&) {
            return std::nullopt;
        }
    };
    std::optional<RawSDKMetadata> record = decoded();
    if (!record) {
        // A damaged entry would otherwise hide this provider's metadata for the file until the
        // cache is pruned: drop it and ask the provider once more.
        forget();
        // The first request may have run the producer and cleared the flag. It starts afresh so
        // that it describes the second answer.
        keep = true;
        text = cache_.json(tool, executable, signature, file, producer);
        record = decoded();
        if (!record) {
            forget();
            // applyRawProviders catches this and turns it into the provider's failure warning. The
            // entry is already gone, so the next scan starts clean.
            throw std::runtime_error("The cached RAW SDK metadata could not be read");
        }
    }
    // The cache has stored the text by now, so a record with warnings is taken out again
    // afterwards. The caller still gets the decoded record.
    if (!keep)
        forget();
    return *record;
}

// Per provider: ask canHandle, fetch the record through the cache, put its text in the bundle,
// merge its warnings, then write it into the clip. The context is built before the loop, so a make
// or codec written by one provider does not show in the context the next one gets.
void RawProviderEnrichment::applyRawProviders(const fs::path& file, RawMetadataBundle& bundle,
                                              std::vector<std::string>& warnings, ClipMetadata& clip) const {
    const MetadataContext context = providerContext(clip);
    for (const auto& provider : registry_.activeProviders()) {
        try {
            if (!provider->canHandle(file, context))
                continue;
        } catch (...) {
            continue; // a provider that cannot tell does not take the file
        }
        // Started before the cache lookup, so the time covers the cache as well as the provider. A
        // provider that fails leaves through continue and gets no slowness warning.
        const ToolStepTimer started(clock_);
        RawSDKMetadata record;
        try {
            record = cachedRawSDKMetadata(*provider, file);
        } catch (const std::exception& error) {
            warnings.push_back(provider->id() + " SDK metadata failed: " + error.what());
            continue;
        } catch (...) {
            warnings.push_back(provider->id() + " SDK metadata failed: unknown error");
            continue;
        }
        if (const auto elapsed = started.secondsIfAtLeast(slowProviderSeconds))
            warnings.push_back(provider->displayName() + " took " + fixedOneDecimal(*elapsed) + "s for " +
                               file.filename().string() + ".");
        bundle.rawSDK[provider->id()] = encodedRawSDKMetadata(record);
        // Warnings are compared with the list as it stood before this record's were added. One
        // that an earlier provider already gave is not repeated, but one that this record holds
        // twice is added twice.
        const std::vector<std::string> before = warnings;
        for (const auto& warning : record.warnings)
            if (std::find(before.begin(), before.end(), warning) == before.end())
                warnings.push_back(warning);
        apply(record, *provider, clip);
    }
}

// A blank new format is refused and a blank current one gives way. The exception is the container
// name "zorv mxf" from zorvMetadata, which must not displace a more telling format: "ProRes 422"
// stays, "H.264" is replaced. The comparison ignores case.
bool RawProviderEnrichment::shouldApplyRawFormat(const std::optional<std::string>& newFormat,
                                                 const std::optional<std::string>& currentFormat,
                                                 MetadataSource source) {
    const auto fresh = newFormat ? nilIfBlank(*newFormat) : std::nullopt;
    if (!fresh)
        return false;
    const auto current = currentFormat ? nilIfBlank(*currentFormat) : std::nullopt;
    if (current && source == MetadataSource::zorvMetadata && kittext::lower(*fresh) == "zorv mxf") {
        const std::string lower = kittext::lower(*current);
        return !kittext::contains(lower, "zorvraw") && !kittext::contains(lower, "prores");
    }
    return true;
}

// A missing or blank value adds nothing, so the resolver does not meet empty candidates. The same
// text serves as value, normalised value and raw value, and the priority follows from the source.
void RawProviderEnrichment::appendSDKCandidate(MetadataSemanticType type,
                                               const std::optional<std::string>& value,
                                               const std::string& rawKey, MetadataSource source,
                                               std::vector<MetadataCandidate>& candidates,
                                               MetadataConfidence confidence) {
    const auto trimmed = value ? nilIfBlank(*value) : std::nullopt;
    if (!trimmed)
        return;
    candidates.push_back(MetadataCandidate::make({.semanticType = type,
                                                  .rawKey = rawKey,
                                                  .value = *trimmed,
                                                  .normalizedValue = *trimmed,
                                                  .rawValue = *trimmed,
                                                  .source = source,
                                                  .confidence = confidence,
                                                  .priority = MetadataSourcePriority::priority(source),
                                                  .warnings = {},
                                                  .rawPayloadReference = "rawSDK"}));
}

// Writes the direct fields first, then the timecode, then collects candidates and lets the
// resolver decide the colour fields again. A value missing from the record does not clear what the
// clip holds.
void RawProviderEnrichment::apply(const RawSDKMetadata& r, const RawMetadataProvider& provider,
                                  ClipMetadata& clip) {
    const MetadataSource source = provider.metadataSource();
    const bool authoritative = isAuthoritative(source);

    // Overrides mean that the last authoritative provider wins, while with the fills below the
    // first value stays.
    if (authoritative) {
        if (r.cameraManufacturer)
            clip.camera.manufacturer = r.cameraManufacturer;
        if (r.cameraModel)
            clip.camera.model = r.cameraModel;
        if (shouldApplyRawFormat(r.codecOrRawFormat, clip.raw.format, source))
            clip.raw.format = r.codecOrRawFormat;
        if (r.colorScience)
            clip.raw.colorScience = r.colorScience;
        // Looks at the record's own format, even when shouldApplyRawFormat has just refused it.
        // "ZORVRAW" sets the signal type to raw, "ZORV MXF" leaves it.
        if (r.codecOrRawFormat && kittext::contains(kittext::lower(*r.codecOrRawFormat), "raw"))
            clip.colorInfo.signalType = VideoSignalType::raw;
    } else {
        fill(clip.camera.manufacturer, r.cameraManufacturer);
        fill(clip.camera.model, r.cameraModel);
        fill(clip.raw.format, r.codecOrRawFormat);
        fill(clip.raw.colorScience, r.colorScience);
    }
    fill(clip.raw.embeddedLUT, r.lut);
    // Duration and frame rate are filled, not overridden, even for an authoritative source.
    fill(clip.durationSeconds, r.duration);
    fill(clip.frameRate, r.frameRate);
    // Tested against the codec, separately from raw.format. With an empty raw format and the codec
    // "ProRes 422", "ZORV MXF" becomes the format but not the codec.
    if (authoritative && r.codecOrRawFormat && shouldApplyRawFormat(r.codecOrRawFormat, clip.codec, source))
        clip.codec = r.codecOrRawFormat;

    // The structured timecode and the plain text are replaced together so that they keep naming
    // the same start.
    if (r.startTimecode && MetadataPipelineRules::shouldReplaceTimecode(clip.timecodeInfo, clip.timecode,
                                                                        *r.startTimecode, source)) {
        clip.timecodeInfo =
            ClipTimecode{r.startTimecode, r.timecodeFPS, std::nullopt, source, {}, MetadataConfidence::high};
        clip.timecode = r.startTimecode;
    }

    using T = MetadataSemanticType;
    // Holds this record's candidates alone, so the check further down tells whether this provider
    // contributed anything.
    std::vector<MetadataCandidate> added;
    const auto add = [&](T type, const std::optional<std::string>& value, const char* key,
                         MetadataConfidence confidence = MetadataConfidence::exact) {
        appendSDKCandidate(type, value, key, source, added, confidence);
    };
    add(T::cameraManufacturer, r.cameraManufacturer, "rawSDK.cameraManufacturer");
    add(T::cameraModel, r.cameraModel, "rawSDK.cameraModel");
    add(T::rawFormat, r.codecOrRawFormat, "rawSDK.codecOrRawFormat");
    add(T::sensorMode, r.sensorMode, "rawSDK.sensorMode");
    // The capture value goes before the general one. The key says captureGamma in both cases.
    add(T::gamma, either(r.captureGamma, r.gamma), "rawSDK.captureGamma");
    add(T::gamut, either(r.captureGamut, r.gamut), "rawSDK.captureGamut");
    add(T::colorScience, r.colorScience, "rawSDK.colorScience");
    add(T::decodeGamma, r.decodeGamma, "rawSDK.decodeGamma", MetadataConfidence::high);
    add(T::decodeGamut, r.decodeGamut, "rawSDK.decodeGamut", MetadataConfidence::high);
    // The exposure index stands in for both ISO and EI: a record with nothing but exposure index
    // 800 yields 800 for each.
    add(T::iso, either(r.iso, r.exposureIndex), "rawSDK.iso");
    add(T::ei, either(r.ei, r.exposureIndex), "rawSDK.ei");
    add(T::whiteBalance, r.whiteBalance, "rawSDK.whiteBalance");
    add(T::tint, r.tint, "rawSDK.tint");
    add(T::shutter, r.shutter, "rawSDK.shutter");
    add(T::aperture, r.aperture, "rawSDK.aperture");
    add(T::nd, r.nd, "rawSDK.nd");
    add(T::lensModel, r.lens, "rawSDK.lens");
    add(T::reel, r.reel, "rawSDK.reel");
    add(T::clipName, r.clipName, "rawSDK.clipName");
    add(T::startTimecode, r.startTimecode, "rawSDK.startTimecode");
    add(T::timecodeFPS, numberTextOf(r.timecodeFPS), "rawSDK.timecodeFPS");
    // Off-speed 60 over a frame rate of 24 gives capture "60.0" and format "24.0". Without an
    // off-speed rate both are "24.0".
    add(T::captureFPS, numberTextOf(r.offSpeedFrameRate ? r.offSpeedFrameRate : r.frameRate),
        "rawSDK.recordingFPS");
    add(T::formatFPS, numberTextOf(r.frameRate), "rawSDK.playbackFPS");
    add(T::lut, r.lut, "rawSDK.lut");
    add(T::look, r.look, "rawSDK.look");
    add(T::look, r.cdl, "rawSDK.cdl");

    fill(clip.lens.model, r.lens);
    fill(clip.lens.aperture, r.aperture);
    fill(clip.recording.iso, either(r.iso, r.exposureIndex));
    fill(clip.recording.whiteBalance, r.whiteBalance);
    fill(clip.recording.tint, r.tint);
    fill(clip.recording.shutter, r.shutter);
    fill(clip.recording.ndFilter, r.nd);
    if (r.offSpeedFrameRate)
        fill(clip.recording.captureFPS, numberTextOf(r.offSpeedFrameRate));
    if (r.frameRate)
        fill(clip.recording.formatFPS, numberTextOf(r.frameRate));

    if (!added.empty()) {
        // Candidates from earlier sources compete again with the new ones, so the selection does
        // not depend on this provider alone.
        std::vector<MetadataCandidate> all = clip.resolvedColor.candidates;
        all.insert(all.end(), added.begin(), added.end());
        ResolvedColorMetadata resolved = MetadataResolver().resolveColor(all);
        // Set after resolveColor so that the record's decode values stand whatever the resolver
        // chose.
        if (r.decodeGamma)
            resolved.decodeGamma = r.decodeGamma;
        if (r.decodeGamut)
            resolved.decodeGamut = r.decodeGamut;
        clip.resolvedColor = resolved;
        // An empty selection leaves the earlier gamma, gamut or colour space in place; the
        // confidence below is replaced in any case.
        if (resolved.selectedGamma)
            clip.colorInfo.cameraGamma = resolved.selectedGamma;
        if (resolved.selectedGamut)
            clip.colorInfo.cameraGamut = resolved.selectedGamut;
        if (resolved.selectedColorSpace)
            clip.colorInfo.colorSpace = *resolved.selectedColorSpace;
        clip.colorInfo.confidence = legacyDetectionConfidence(resolved.confidence);
        MetadataPipelineRules::appendSource(source, clip.colorInfo);
    }
    // Records the source once, even when the record gave no candidates.
    if (std::find(clip.metadataSources.begin(), clip.metadataSources.end(), source) ==
        clip.metadataSources.end())
        clip.metadataSources.push_back(source);
}

} // namespace kb
