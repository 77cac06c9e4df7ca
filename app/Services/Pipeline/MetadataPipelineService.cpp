// The enrichment order, its decision rules, time-outs, cache signatures and warnings.
#include "Services/Pipeline/MetadataPipelineService.h"

#include "GenericRawKit/KitText.h"
#include "GenericRawKit/MediaExtensions.h"
#include "GenericRawKit/RawProcessRunner.h"
#include "GenericRawKit/ToolJson.h"
#include "Services/Interpreters/InterpretedMetadataApplier.h"
#include "Services/Interpreters/MetadataContext.h"
#include "Services/Pipeline/RawProviderEnrichment.h"
#include "Services/Pipeline/ToolOutputApplier.h"
#include "Services/Pipeline/ToolStepTimer.h"
#include "Services/Tools/ExifToolAdapter.h"
#include "Services/Tools/ExifToolSession.h"
#include "Services/Tools/FFprobeAdapter.h"

#include <QString>

#include <algorithm>
#include <array>
#include <charconv>

namespace kb {

namespace fs = std::filesystem;

namespace {

// Which files each tool reads, joined from the media extension groups. Faster scans probe QuickTime movies
// only where the platform's reader left values out; ExifTool leaves out what the media framework opens.
constexpr const auto& kDeepFFprobe = mediaext::kClipExtensions;
constexpr auto kFFprobe = mediaext::without(mediaext::kClipExtensions, mediaext::kQuickTimeExtensions);
constexpr auto kDeepExifTool =
    mediaext::without(mediaext::kClipExtensions, mediaext::joined(mediaext::Extensions<1>{mediaext::avi},
                                                                  mediaext::kTransportStreamExtensions));
constexpr auto kExifTool = mediaext::without(mediaext::kClipExtensions, mediaext::kMovieExtensions);
constexpr const auto& kContainerVideo = mediaext::kContainerVideoExtensions;
constexpr const auto& kRawLike = mediaext::kRawExtensions;
// For these extensions an unresolved colour is reason enough for the deep retry, see
// deepRetryReasons.
constexpr auto kDeepColorRetry =
    mediaext::joined(mediaext::Extensions<1>{mediaext::mxf}, mediaext::kRawExtensions);
constexpr const auto& kAudioOnly = mediaext::kAudioExtensions;
using mediaext::holds;

std::string extensionOf(const fs::path& file) {
    return kittext::lowerExtension(file);
}

// Matches the wording of exception texts and of clip warnings, so the phrase "timed out" must
// survive in both. The embedded time-out warning in enrich matches; the "skipped after a prior
// timeout" one does not.
bool containsTimedOut(const std::string& text) {
    return QString::fromStdString(text).contains(QStringLiteral("timed out"), Qt::CaseInsensitive);
}

template <class V> bool holds(const std::vector<V>& list, const V& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Strings come back without JSON quotes and null as empty text, which the merge of two passes then
// ignores. Numbers and nested values are dumped as compact JSON. The replace handler turns invalid
// UTF-8 into a replacement character, where the default handler would throw.
std::string valueText(const nlohmann::ordered_json& v) {
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_null())
        return {};
    if (v.is_boolean())
        return v.get<bool>() ? "true" : "false";
    return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

// The values follow the field order ffprobe, mediaInfo, quick, embedded. Only ffprobe and the
// embedded pass vary with depth: the embedded pass gets 4 seconds in a fast scan, 8 in a balanced
// one and 20 otherwise.
MetadataPipelineService::Timeouts MetadataPipelineService::Timeouts::forDepth(ScanDepth depth) {
    switch (depth) {
    case ScanDepth::fast:
        return {8, 20, 8, 4};
    case ScanDepth::balanced:
        return {8, 20, 8, 8};
    default:
        return {20, 20, 8, 20};
    }
}

// Copies of the services share one registry, so both methods lock. A check and a later insert are
// two separate steps: two clips of the same kind may both run the pass and time out, and the set
// absorbs the second insert.
bool ExifToolEmbeddedTimeoutRegistry::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return timedOutKeys_.contains(key);
}

void ExifToolEmbeddedTimeoutRegistry::insert(const std::string& key) {
    std::lock_guard lock(mutex_);
    timedOutKeys_.insert(key);
}

MetadataPipelineService::MetadataPipelineService(Services services, ScanDepth scanDepth)
    : services_(std::move(services)), scanDepth_(scanDepth) {}

// A deep scan goes by the extension alone. Otherwise one missing core value is enough, even for an
// extension outside the list: a QuickTime movie that lacks only its frame rate is probed. Enrich
// asks after the sidecars are applied, so values they filled in count as present.
bool MetadataPipelineService::shouldRunFFprobe(const ClipMetadata& clip, const fs::path& file) const {
    const std::string ext = extensionOf(file);
    if (scanDepth_ == ScanDepth::deep)
        return holds(kDeepFFprobe, ext);
    return holds(kFFprobe, ext) || !clip.durationSeconds || !clip.width || !clip.height || !clip.frameRate ||
           !clip.codec;
}

// Enrich asks this after ffprobe and MediaInfo, so the gaps tested here are those the earlier
// steps left. A false answer also skips the embedded pass and the interpreters, which both need
// the quick pass's fields.
bool MetadataPipelineService::shouldRunExifTool(const ClipMetadata& clip, const fs::path& file) const {
    const std::string ext = extensionOf(file);
    const bool unknownSignal = clip.colorInfo.signalType == VideoSignalType::unknown;
    switch (scanDepth_) {
    case ScanDepth::deep:
        return holds(kDeepExifTool, ext);
    case ScanDepth::fast:
        // A fast scan needs both a listed extension and a gap: a clip with a camera name, a RAW
        // format and a known signal type is left alone.
        return holds(kExifTool, ext) &&
               (clip.camera.displayName().empty() || !clip.raw.format || unknownSignal);
    default:
        // Tested before the general list, so a container video runs ExifTool only for a missing
        // camera, lens model, ISO or signal type, whatever kExifTool says of its extension.
        if (holds(kContainerVideo, ext))
            return clip.camera.displayName().empty() || !clip.lens.model || !clip.recording.iso ||
                   unknownSignal;
        return holds(kExifTool, ext);
    }
}

// The order of the tests decides: a deep scan looks at the extension only, then a text match runs
// the pass even when the signal type is known, and only after that does a known signal type rule
// it out.
bool MetadataPipelineService::shouldRunEmbeddedExifTool(const NormalizedMetadata& metadata,
                                                        const ClipMetadata& clip) const {
    const std::string ext = MetadataContext::extensionOf(clip.path);
    if (scanDepth_ == ScanDepth::deep)
        return holds(kContainerVideo, ext);
    // File name and path are searched along with the tool's values, so a folder called "S-Log"
    // triggers the pass for any extension. The text is lowered first because the search words are
    // in lower case.
    const std::string text = kittext::lower(metadata.joinedValues() + " " + clip.fileName + " " + clip.path);
    if (kittext::containsAny(text, {"sony", "ilme-", "s-log"}))
        return true;
    if (clip.colorInfo.signalType != VideoSignalType::unknown)
        return false;
    return holds(kContainerVideo, ext);
}

// Builds "maker|model|extension" in lower case, taking the first non-empty value in the listed
// order. Make "ACME" and Model "X1" on clip.MXF give "acme|x1|mxf". Files without camera names
// share one "unknown|unknown" key per extension, so a time-out on one of them counts for the
// others.
std::string MetadataPipelineService::embeddedTimeoutKey(const NormalizedMetadata& metadata,
                                                        const fs::path& file) {
    auto first = [&](std::initializer_list<std::string_view> keys) {
        // The names go through the same normalizeKey that flatten applied to the stored keys;
        // without it the lookup could miss them.
        for (const auto key : keys)
            if (auto v = metadata.value(NormalizedMetadata::normalizeKey(key)); v && !v->empty())
                return kittext::lower(*v);
        return std::string("unknown");
    };
    return first({"Device Manufacturer", "Camera Manufacturer", "Make"}) + "|" +
           first({"Device Model Name", "Model"}) + "|" + extensionOf(file);
}

// Appends to fields and recurses into objects, joining names with dots:
// {"A":{"B":1},"C":["x","y"]} yields the paths A.B with "1" and C with "x, y". The prefix stays
// unnormalized, and the full path is normalized once when its value is stored.
void MetadataPipelineService::flatten(const nlohmann::ordered_json& object, const std::string& prefix,
                                      std::vector<std::pair<std::string, std::string>>& fields) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string path = prefix.empty() ? it.key() : prefix + "." + it.key();
        const auto& v = it.value();
        if (v.is_object()) {
            flatten(v, path, fields);
            continue;
        }
        std::string text;
        if (v.is_array()) {
            for (size_t i = 0; i < v.size(); ++i)
                text += (i ? ", " : "") + valueText(v[i]);
        } else {
            text = valueText(v);
        }
        const std::string key = NormalizedMetadata::normalizeKey(path);
        // Two paths may normalize to the same key. The later value then wins, even when it is
        // empty, but keeps the place of the first, so each key occurs once and the order of first
        // appearance holds.
        const auto at =
            std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == key; });
        if (at != fields.end())
            at->second = std::move(text);
        else
            fields.emplace_back(key, std::move(text));
    }
}

NormalizedMetadata MetadataPipelineService::normalizedExifToolMetadata(const std::string& json) {
    // ExifTool prints some values as bare numbers beyond a double's range ("Make": 1e400); such a
    // value keeps its text and costs nothing else.
    const auto root = ToolJson::parse(json, ToolJson::Overflow::text);
    std::vector<std::pair<std::string, std::string>> fields;
    // An array's objects all go into one list, so a later object overrides equal keys of an
    // earlier one. A root that is neither an array nor an object gives no fields.
    if (root.is_array()) {
        for (const auto& item : root)
            if (item.is_object())
                flatten(item, "", fields);
    } else if (root.is_object()) {
        flatten(root, "", fields);
    }
    return NormalizedMetadata(std::move(fields));
}

// The order of the texts matters: enrich passes quick before embedded, so embedded values win.
// Empty values are passed over: a quick value "800" survives an embedded "" but gives way to
// "1600". One text that is no JSON makes the whole merge throw.
NormalizedMetadata
MetadataPipelineService::mergedNormalizedExifToolMetadata(const std::vector<std::string>& texts) {
    std::vector<std::pair<std::string, std::string>> merged;
    for (const auto& text : texts) {
        const NormalizedMetadata one = normalizedExifToolMetadata(text);
        for (const auto& [key, value] : one.fields()) {
            if (value.empty())
                continue;
            const auto at =
                std::find_if(merged.begin(), merged.end(), [&](const auto& f) { return f.first == key; });
            if (at != merged.end())
                at->second = value;
            else
                merged.emplace_back(key, value);
        }
    }
    return NormalizedMetadata(std::move(merged));
}

// Every control character is escaped too, so the stored text is always valid JSON.
std::string MetadataPipelineService::combinedRawJSON(const std::vector<std::string>& texts) {
    // The texts are stored as strings and not parsed again. Enrich calls this outside its try
    // blocks, so a throw on invalid UTF-8 would end the whole enrichment; the replace handler
    // prevents that.
    nlohmann::json object{{"quickAndEmbeddedExifToolJSON", texts}};
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> MetadataPipelineService::deepRetryReasons(const ClipMetadata& clip,
                                                                   const fs::path& file) {
    const std::string ext = extensionOf(file);
    std::vector<std::string> reasons;
    // Audio files are judged by duration, codec and tracks, since demanding a picture size or
    // frame rate would send each of them into a retry.
    const bool coreMissing =
        holds(kAudioOnly, ext)
            ? !clip.durationSeconds || !clip.codec || clip.audioTracks.empty()
            : !clip.durationSeconds || !clip.width || !clip.height || !clip.frameRate || !clip.codec;
    if (coreMissing)
        reasons.push_back("core technical metadata missing");
    if (holds(kRawLike, ext) && !clip.raw.format)
        reasons.push_back("RAW format unresolved");
    // All three must be missing: a selected gamma or gamut alone is enough to avoid this reason.
    if (holds(kDeepColorRetry, ext) && clip.colorInfo.signalType == VideoSignalType::unknown &&
        !clip.resolvedColor.selectedGamma && !clip.resolvedColor.selectedGamut)
        reasons.push_back("color metadata unresolved");
    // A time-out is only added to another reason and never starts a retry by itself. A clip whose
    // values are complete despite a slow tool is not scanned again.
    if (!reasons.empty() && std::any_of(clip.warnings.begin(), clip.warnings.end(), containsTimedOut))
        reasons.push_back("prior tool timeout");
    return reasons;
}

// The depth test ends the recursion: the re-run's own enrich comes back here with the deep depth
// and gets nothing, so there is at most one re-run.
std::optional<ClipMetadata> MetadataPipelineService::deepRetryIfNeeded(const ClipMetadata& clip,
                                                                       const fs::path& file) const {
    if (scanDepth_ == ScanDepth::deep)
        return std::nullopt;
    const auto reasons = deepRetryReasons(clip, file);
    if (reasons.empty())
        return std::nullopt;
    // The re-run starts from the enriched clip, so values and warnings found so far carry over. It
    // shares the time-out registry but does not let it skip the embedded pass.
    ClipMetadata rerun = MetadataPipelineService(services_, ScanDepth::deep).enrich(clip, file);
    std::string text = "Deep metadata retry triggered: ";
    for (size_t i = 0; i < reasons.size(); ++i)
        text += (i ? ", " : "") + reasons[i];
    text += ".";
    // Reads for example "Deep metadata retry triggered: RAW format unresolved, prior tool
    // timeout."
    if (!holds(rerun.warnings, text))
        rerun.warnings.push_back(text);
    return rerun;
}

// Each step writes into the working copy, and the next step's shouldRun test reads it, so moving a
// step changes which tools run. Raw texts and warnings gather in local copies and return to the
// clip near the end.
ClipMetadata MetadataPipelineService::enrich(const ClipMetadata& input, const fs::path& file) const {
    ClipMetadata clip = input;
    // Starting from the clip's own bundle means a tool that fails in the deep re-run leaves the
    // earlier pass's raw text in place.
    RawMetadataBundle bundle = clip.rawMetadata;
    std::vector<std::string> warnings = clip.warnings;
    const bool deep = scanDepth_ == ScanDepth::deep;
    const Timeouts timeouts = services_.timeouts(scanDepth_);
    const std::string fileName = file.filename().string();
    // The cache pointer is dereferenced unchecked, as is embeddedTimeouts further down, so the
    // services must carry both.
    auto& cache = *services_.toolResultCache;
    // One-shot mode wins over a session given in the services; the null pointer then goes to both
    // ExifTool adapters.
    ExifToolSession* session = services_.oneShotExifTool   ? nullptr
                               : services_.exifToolSession ? services_.exifToolSession
                                                           : &ExifToolSession::shared();

    std::optional<std::string> ffprobePath, mediaInfoPath, exifToolPath;
    for (const auto& entry : services_.locator.availability()) {
        if (entry.tool == ExternalTool::ffprobe)
            ffprobePath = entry.path;
        else if (entry.tool == ExternalTool::mediaInfo)
            mediaInfoPath = entry.path;
        else if (entry.tool == ExternalTool::exifTool)
            exifToolPath = entry.path;
    }

    // Called after a step has delivered its text and inside its try block, so a step that throws
    // reports its failure but not its duration. The time includes the cache lookup.
    auto slowCheck = [&](const char* label, double threshold, const ToolStepTimer& step) {
        const auto seconds = step.secondsIfAtLeast(threshold);
        if (!seconds)
            return;
        char text[64];
        // to_chars writes a decimal point in any locale and no terminating zero, so the string is
        // built up to the returned end: 3.14 seconds becomes "3.1".
        const auto end = std::to_chars(text, text + sizeof text, *seconds, std::chars_format::fixed, 1).ptr;
        warnings.push_back(std::string(label) + " took " + std::string(text, end) + "s for " + fileName +
                           ".");
    };

    // Sidecars.
    std::vector<fs::path> sidecarURLs;
    if (services_.sidecarProvider)
        sidecarURLs = services_.sidecarProvider->discoverSidecars(file);
    // Rebuilt from scratch, or the deep re-run would list the same sidecars twice. Files that
    // later fail to parse stay listed.
    clip.sidecars.clear();
    for (const auto& url : sidecarURLs)
        clip.sidecars.push_back(url.string());
    for (const auto& url : sidecarURLs) {
        // The try block sits inside the loop so that one unreadable sidecar costs a warning and
        // the others are still applied.
        try {
            const SidecarMetadata sidecar = services_.sidecarProvider->parseSidecar(url);
            // A sidecar that now has no raw text drops the entry an earlier pass may have left.
            // One that throws keeps it.
            if (sidecar.rawText)
                bundle.sidecars[url.string()] = *sidecar.rawText;
            else
                bundle.sidecars.erase(url.string());
            ToolOutputApplier::apply(sidecar, clip);
        } catch (const std::exception& error) {
            warnings.push_back("Sidecar " + url.filename().string() +
                               " could not be parsed: " + error.what());
        }
    }

    // ffprobe.
    if (shouldRunFFprobe(clip, file)) {
        if (ffprobePath) {
            const ToolStepTimer start(services_.clock);
            try {
                const FFprobeAdapter adapter{*ffprobePath, timeouts.ffprobe,
                                             deep ? FFprobeScanMode::frames : FFprobeScanMode::quick};
                // The signature tells the cache which arguments produced a text. Quick and deep
                // differ because only deep output holds frames. Change it together with the
                // adapter's arguments, or text from the old ones could be taken for the new.
                const std::string signature = deep ? "v1|deep-timeout|-v quiet|-read_intervals "
                                                     "%+#1|-show_format|-show_streams|-show_frames|"
                                                     "-print_format json"
                                                   : "v3|quick-timeout|-v quiet|-read_intervals "
                                                     "%+#1|-show_format|-show_streams|-print_format json";
                const std::string json = cache.json("ffprobe", *ffprobePath, signature, file,
                                                    [&] { return adapter.probeJSON(file); });
                slowCheck(deep ? "ffprobe deep" : "ffprobe", deep ? 5.0 : 2.5, start);
                // Stored before it is applied, so the raw text is kept even when applying it
                // throws.
                bundle.ffprobeJSON = json;
                ToolOutputApplier::applyFFprobe(json, clip);
            } catch (const std::exception& error) {
                warnings.push_back(std::string("ffprobe failed: ") + error.what());
            }
        } else {
            warnings.push_back("ffprobe not found; deep container metadata skipped.");
        }
    }

    // MediaInfo.
    if (mediaInfoPath) {
        // No extension or gap test guards this step: MediaInfo is asked about each file once the
        // tool is found. Its absence is worth a warning only for MXF.
        const ToolStepTimer start(services_.clock);
        try {
            const std::string json = cache.json("mediainfo", *mediaInfoPath, "v1|--Output=JSON", file, [&] {
                return RawProcessRunner::runResult(*mediaInfoPath,
                                                   {"--Output=JSON", fs::absolute(file).string()},
                                                   std::nullopt, timeouts.mediaInfo)
                    .stdoutText;
            });
            slowCheck("MediaInfo", 2.5, start);
            bundle.mediaInfoJSON = json;
            ToolOutputApplier::applyMediaInfo(json, bundle, warnings, clip);
        } catch (const std::exception& error) {
            warnings.push_back(std::string("MediaInfo failed: ") + error.what());
        }
    } else if (extensionOf(file) == "mxf") {
        warnings.push_back("MediaInfo not found; MXF deep metadata fallback skipped.");
    }

    // ExifTool and the interpreters.
    std::vector<std::string> texts;
    // Set only while a quick pass has both run and parsed. It gates the embedded pass, the stored
    // ExifTool text and the interpreters, so without ExifTool no interpreter runs.
    std::optional<NormalizedMetadata> normalized;
    if (shouldRunExifTool(clip, file)) {
        if (!exifToolPath) {
            warnings.push_back("ExifTool not found; embedded camera metadata skipped.");
        } else {
            const ToolStepTimer start(services_.clock);
            try {
                const ExifToolAdapter quick{*exifToolPath, timeouts.quick, ExifToolScanMode::quick, session};
                const std::string text =
                    cache.json("exiftool", *exifToolPath, "v1|quick|-G3|-j|-api QuickTimeUTC=1", file,
                               [&] { return quick.metadataJSON(file); });
                slowCheck("ExifTool quick", 2.5, start);
                texts = {text};
                normalized = normalizedExifToolMetadata(text);
            } catch (const std::exception& error) {
                warnings.push_back(std::string("ExifTool failed: ") + error.what());
                // The quick text may already be stored when parsing throws. Both are cleared so
                // that a text that is no JSON does not reach the bundle.
                normalized.reset();
                texts.clear();
            }
        }
    }
    if (normalized) {
        if (shouldRunEmbeddedExifTool(*normalized, clip)) {
            const std::string key = embeddedTimeoutKey(*normalized, file);
            const std::string signature =
                "v1|embedded|-ee|-G3|-j|-api QuickTimeUTC=1|-api LargeFileSupport=1";
            auto& registry = *services_.embeddedTimeouts;
            // The registry spares the wait for a pass that timed out on this camera and file type. An
            // answer already in the cache costs no wait, so it is used whatever another file's pass did.
            const bool skippable = !deep && registry.contains(key);
            const auto cached =
                skippable ? cache.cached("exiftool", *exifToolPath, signature, file) : std::nullopt;
            if (skippable && !cached) {
                warnings.push_back(
                    "ExifTool embedded scan skipped after a prior timeout for this camera/file type; "
                    "quick ExifTool metadata was kept.");
            } else {
                const ToolStepTimer start(services_.clock);
                try {
                    const ExifToolAdapter embedded{*exifToolPath, timeouts.embedded,
                                                   ExifToolScanMode::embedded, session};
                    // A text already fetched for the skip decision is used directly. Otherwise the
                    // cache is asked, with the embedded pass as its source.
                    const std::string text = cached ? *cached
                                                    : cache.json("exiftool", *exifToolPath, signature, file,
                                                                 [&] { return embedded.metadataJSON(file); });
                    slowCheck("ExifTool embedded", 2.5, start);
                    texts.push_back(text);
                    // Assigned only when the merge succeeds; if it throws, the quick fields stay
                    // in normalized and the interpreters still run on them.
                    normalized = mergedNormalizedExifToolMetadata(texts);
                } catch (const std::exception& error) {
                    const std::string description = error.what();
                    // Only a time-out is remembered, at any depth. Other failures may concern this
                    // one file, so the next file of the same kind still gets its pass.
                    if (containsTimedOut(description)) {
                        registry.insert(key);
                        warnings.push_back("ExifTool embedded scan timed out after " +
                                           std::to_string(int(timeouts.embedded)) +
                                           " seconds; quick ExifTool metadata was kept.");
                    } else {
                        warnings.push_back("ExifTool embedded scan failed: " + description);
                    }
                }
            }
        }
        // A single text is stored exactly as the tool gave it, and two are wrapped in one object.
        // A reader of this field must expect both shapes.
        bundle.exifToolJSON = texts.size() == 1 ? texts.front() : combinedRawJSON(texts);
        // The context is built from the clip, so the bundle has to be in place first for this
        // run's raw texts to be there.
        clip.rawMetadata = bundle;
        const MetadataContext context(clip, *normalized, sidecarURLs);
        InterpretedMetadataApplier::apply(services_.registry.interpret(context), clip);
    }

    // RAW providers.
    RawProviderEnrichment(services_.rawProviders, cache, services_.clock)
        .applyRawProviders(file, bundle, warnings, clip);

    // Assigned again because the RAW providers were handed the bundle after the assignment above,
    // which is also skipped when ExifTool gave nothing.
    clip.rawMetadata = bundle;
    // The snapshot holds the input's warnings, which the local list began with, so they are not
    // added twice. It does not grow in the loop: two equal new warnings are both added.
    const std::vector<std::string> before = clip.warnings;
    for (const auto& w : warnings)
        if (!holds(before, w))
            clip.warnings.push_back(w);
    if (!holds(clip.metadataSources, MetadataSource::avFoundation))
        clip.metadataSources.push_back(MetadataSource::avFoundation);
    // Must stay last, because the retry reasons are read from the clip's final values and its
    // merged warnings. A re-run's clip replaces this one completely.
    if (auto rerun = deepRetryIfNeeded(clip, file))
        return *rerun;
    return clip;
}

} // namespace kb
