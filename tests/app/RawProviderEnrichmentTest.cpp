// RAW provider records in the clip record: the provider walk with its warnings, the per-file cache,
// the record's fields, overrides and candidates.
#include "Services/Pipeline/RawProviderEnrichment.h"

#include "Services/Pipeline/MetadataPipelineRules.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace kb;

namespace {

// A provider whose answers are public fields, so a test can change them between two calls on the
// same object and see whether the enrichment step notices.
class FakeProvider : public RawMetadataProvider {
public:
    std::string id_ = "fake";
    std::string displayName_ = "Fake Kit";
    MetadataSource source_ = MetadataSource::redR3D;
    std::optional<std::string> version_;
    bool takes = true;
    // When set, extraction throws a runtime_error with this text instead of returning the record.
    std::optional<std::string> failure;
    RawSDKMetadata record;
    // Counts extractions, which is how the tests tell an answer from the cache from one the
    // provider gave. It is incremented before the possible throw, so failed attempts count too.
    mutable std::atomic<int> asked{0};

    std::string id() const override { return id_; }
    std::string displayName() const override { return displayName_; }
    MetadataSource metadataSource() const override { return source_; }
    std::vector<std::string> supportedFileExtensions() const override { return {"r3d"}; }
    std::vector<std::string> supportedUTTypes() const override { return {}; }
    SDKAvailabilityStatus availabilityStatus() const override { return SDKAvailabilityStatus::installed; }
    std::optional<std::string> sdkVersion() const override { return version_; }
    bool canHandle(const fs::path&, const MetadataContext&) const override { return takes; }
    RawSDKMetadata extractRawMetadata(const fs::path&) const override {
        ++asked;
        if (failure)
            throw std::runtime_error(*failure);
        return record;
    }
};

// The id is set twice because the provider and its record hold it separately. The source stays
// redR3D unless a test changes it, which makes these providers authoritative by default.
std::shared_ptr<FakeProvider> provider(const std::string& id) {
    auto p = std::make_shared<FakeProvider>();
    p->id_ = id;
    p->record.providerID = id;
    return p;
}

class RawProviderEnrichmentTest : public ::testing::Test {
protected:
    // No provider is disabled, and each step built here works with the fixture's cache and clock.
    // The clock reads the fixture through this, so a step must not outlive its test.
    RawProviderEnrichment enrichment(RawMetadataProviderList providers) {
        return RawProviderEnrichment(RawMetadataProviderRegistry(std::move(providers), {{}, {}}), cache,
                                     [this] { return now; });
    }
    // Must stay the first member: the clip and the cache below are created inside this folder, and
    // members are initialised in the order of their declaration.
    kbtest::TempDir dir;
    fs::path file = kbtest::writeFile(dir / "A001_C002.R3D", "clip");
    MetadataToolResultCache cache{dir / "cache"};
    // The clock stands still, so each provider seems to take no time and no warning about slowness
    // mixes into the expected ones.
    std::chrono::steady_clock::time_point now{};
};

TEST_F(RawProviderEnrichmentTest, WalkRecordsFailuresTimingsAndBundleEntries) {
    // One provider for each outcome of the walk: declining, throwing and answering. The working
    // one comes last, so its values in the clip show that a failure before it does not end the
    // walk.
    auto declines = provider("declines");
    declines->takes = false;
    auto fails = provider("brawkit");
    // The display name differs from the id in case, which shows that the failure warning uses the
    // id.
    fails->displayName_ = "BRAWKit";
    fails->failure = "ExtractMetadata exited with code 3";
    auto works = provider("r3dkit");
    works->record.cameraModel = "KOMODO";
    works->record.warnings = {"shared warning", "own warning"};

    ClipMetadata clip;
    RawMetadataBundle bundle;
    // The list already holds a warning that the last record repeats; the walk must add only the
    // new one and keep the order.
    std::vector<std::string> warnings{"shared warning"};
    enrichment({declines, fails, works}).applyRawProviders(file, bundle, warnings, clip);

    EXPECT_EQ(declines->asked, 0);
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"shared warning",
                                        "brawkit SDK metadata failed: ExtractMetadata exited with code 3",
                                        "own warning"}));
    // Only the provider that answered gets an entry; neither a declined file nor a failure leaves
    // one.
    ASSERT_EQ(bundle.rawSDK.size(), 1u);
    // The bundle keeps each record as JSON text under the provider's id, and reading it back must
    // give an equal record, so nothing is lost in that form.
    EXPECT_EQ(RawSDKMetadata::fromJson(nlohmann::json::parse(bundle.rawSDK.at("r3dkit"))), works->record);
    EXPECT_EQ(clip.camera.model, "KOMODO");
    EXPECT_EQ(clip.metadataSources, std::vector<MetadataSource>{MetadataSource::redR3D});
}

TEST_F(RawProviderEnrichmentTest, SlowProvidersAreNamedAndStillApplied) {
    auto slow = provider("r3dkit");
    slow->displayName_ = "R3DKit";
    slow->record.cameraManufacturer = "RED";
    // The clock lambda holds this by reference. Its first reading is 0 ms and each later one 3140
    // ms, so the provider seems to take 3140 ms, which the warning gives as 3.1s.
    int calls = 0;
    RawProviderEnrichment step(RawMetadataProviderRegistry(RawMetadataProviderList{slow}, {{}, {}}), cache,
                               [&] {
                                   return std::chrono::steady_clock::time_point{} +
                                          std::chrono::milliseconds(calls++ == 0 ? 0 : 3140);
                               });
    ClipMetadata clip;
    RawMetadataBundle bundle;
    std::vector<std::string> warnings;
    step.applyRawProviders(file, bundle, warnings, clip);
    // Unlike the failure warning, this one uses the display name, and it names the file without
    // its folder.
    EXPECT_EQ(warnings, std::vector<std::string>{"R3DKit took 3.1s for A001_C002.R3D."});
    EXPECT_EQ(clip.camera.manufacturer, "RED");
}

TEST_F(RawProviderEnrichmentTest, CacheServesRescansUntilTheProviderChanges) {
    auto p = provider("r3dkit");
    p->record.iso = "800";
    auto step = enrichment({p});
    EXPECT_EQ(step.cachedRawSDKMetadata(*p, file).iso, "800");
    EXPECT_EQ(step.cachedRawSDKMetadata(*p, file).iso, "800");
    // Two calls but one extraction: the second answer came from the cache.
    EXPECT_EQ(p->asked, 1);
    // The signature is part of the cache key, so whatever it contains makes older entries
    // unreachable when it changes. A missing version is written as "unknown".
    EXPECT_EQ(RawProviderEnrichment::argumentSignature(*p),
              "v2|provider=r3dkit|version=unknown|source=redR3D");

    // A new version gives a new signature and therefore a miss, which takes the count from 1 to 2;
    // the changed source below takes it to 3. The file stays the same throughout.
    p->version_ = "9.2";
    step.cachedRawSDKMetadata(*p, file);
    EXPECT_EQ(p->asked, 2);
    p->source_ = MetadataSource::rawSDK;
    step.cachedRawSDKMetadata(*p, file);
    EXPECT_EQ(p->asked, 3);
}

TEST_F(RawProviderEnrichmentTest, DamagedEntriesAndFallbackRecordsAreNotServedAgain) {
    auto p = provider("r3dkit");
    p->record.iso = "800";
    auto step = enrichment({p});
    step.cachedRawSDKMetadata(*p, file);
    // Rebuilds the key from the same parts as the step, with a made-up path where a tool's path
    // would go, to find the stored file and damage it. If these parts drift from those of the
    // step, the check for the file fails first.
    const fs::path entry =
        cache.entryPath(cache.cacheKey("rawsdk-r3dkit", "/__kestrelbay_raw_provider__/r3dkit",
                                       RawProviderEnrichment::argumentSignature(*p), file));
    ASSERT_TRUE(fs::exists(entry));

    // A damaged entry: the provider answers again and the entry is whole again.
    for (const char* damage : {"{\"providerID\":\"r3dkit\"}", "not json",
                               "{\"providerID\":1,\"rawPayload\":{},\"warnings\":[]}"}) {
        // The first text is valid JSON without the payload and the warnings, the second is no JSON
        // at all and the third has a number where the id should be text. Each must count as a miss
        // and not as an error.
        kbtest::writeFile(entry, damage);
        const int before = p->asked;
        EXPECT_EQ(step.cachedRawSDKMetadata(*p, file).iso, "800") << damage;
        EXPECT_EQ(p->asked, before + 1);
        // An incomplete record parses to an empty optional, so this proves that the damaged file
        // was overwritten with a complete one.
        EXPECT_TRUE(RawSDKMetadata::fromJson(nlohmann::json::parse(kbtest::readFile(entry))));
    }

    // A record made while a tool was missing is used but not kept.
    auto fallback = provider("nikonrawkit");
    // This warning marks the record as a fallback. Were it stored, later scans would go on getting
    // it even after the tool had been installed.
    fallback->record.warnings = {"ExifTool unavailable"};
    step.cachedRawSDKMetadata(*fallback, file);
    step.cachedRawSDKMetadata(*fallback, file);
    EXPECT_EQ(fallback->asked, 2);

    // A record without a JSON form fails the provider's turn and stores nothing.
    auto broken = provider("broken");
    // JSON has no number for NaN, so the record cannot be encoded although the extraction itself
    // succeeded.
    broken->record.duration = std::numeric_limits<double>::quiet_NaN();
    ClipMetadata clip;
    RawMetadataBundle bundle;
    std::vector<std::string> warnings;
    enrichment({broken}).applyRawProviders(file, bundle, warnings, clip);
    ASSERT_EQ(warnings.size(), 1u);
    // rfind with position 0 tests for a prefix only, since the rest of the warning is the text of
    // the error.
    EXPECT_EQ(warnings[0].rfind("broken SDK metadata failed: ", 0), 0u);
    EXPECT_TRUE(bundle.rawSDK.empty());
}

TEST(RawProviderEnrichmentRulesTest, FormatRuleAndEncodedText) {
    // A blank format never applies. From the ZORV metadata source, the general "ZORV MXF", trimmed
    // and in any case, gives way to a current ZORVRAW or ProRes format but replaces MPEG-2 or
    // nothing. The last row has the same kind of pair from another source and applies, so the
    // exception depends on the source.
    const struct {
        std::optional<std::string> fresh, current;
        MetadataSource source;
        bool applies;
    } cases[] = {
        {std::nullopt, "X", MetadataSource::redR3D, false},
        {"  ", std::nullopt, MetadataSource::redR3D, false},
        {"zorv mxf", "ZORVRAW HQ", MetadataSource::zorvMetadata, false},
        {" ZORV MXF ", "Apple ProRes 422", MetadataSource::zorvMetadata, false},
        {"ZORV MXF", "MPEG-2", MetadataSource::zorvMetadata, true},
        {"ZORV MXF", std::nullopt, MetadataSource::zorvMetadata, true},
        {"ZORV MXF", "ZORVRAW", MetadataSource::rawSDK, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RawProviderEnrichment::shouldApplyRawFormat(c.fresh, c.current, c.source), c.applies)
            << c.fresh.value_or("<none>") << " over " << c.current.value_or("<none>");

    RawSDKMetadata record;
    record.providerID = "x";
    EXPECT_EQ(nlohmann::json::parse(RawProviderEnrichment::encodedRawSDKMetadata(record)), toJson(record));
    // No text in this record contains a space, so a space could only come from the formatting; the
    // encoding must be compact.
    EXPECT_EQ(RawProviderEnrichment::encodedRawSDKMetadata(record).find(' '), std::string::npos);
    // Infinity has no JSON form either, but this function does not fail on it: it falls back to
    // listing the raw payload in brackets, "[:]" when empty, and leaves out the other fields.
    record.frameRate = INFINITY;
    EXPECT_EQ(RawProviderEnrichment::encodedRawSDKMetadata(record), "[:]");
    record.rawPayload = {{"a", "1"}, {"b", "2"}};
    EXPECT_EQ(RawProviderEnrichment::encodedRawSDKMetadata(record), "[\"a\": \"1\", \"b\": \"2\"]");

    // A whole number keeps one decimal, which is why a frame rate of 24 appears as "24.0" in the
    // recording fields.
    EXPECT_EQ(RawProviderEnrichment::numberText(24), "24.0");
    EXPECT_EQ(RawProviderEnrichment::numberText(23.976), "23.976");
}

TEST(RawProviderEnrichmentRulesTest, TimecodeReplacement) {
    using MetadataPipelineRules::shouldReplaceTimecode;
    // An existing timecode with a known source; the other argument of the rule is a bare text
    // whose source is unknown.
    const auto record = [](const char* tc, MetadataSource source) {
        return std::optional<ClipTimecode>(
            ClipTimecode{tc, std::nullopt, std::nullopt, source, {}, MetadataConfidence::high});
    };
    // With no timecode yet, or an empty one, even a short text such as "01:00" is accepted.
    EXPECT_TRUE(shouldReplaceTimecode(std::nullopt, std::nullopt, "01:00:00:00", MetadataSource::sidecar));
    EXPECT_TRUE(shouldReplaceTimecode(std::nullopt, "", "01:00", MetadataSource::sidecar));
    // Completeness comes before rank: four fields replace three even from a heuristic, and the
    // semicolon of drop-frame timecode counts as a separator. The next case is the reverse, where
    // three fields do not replace four even from the user.
    EXPECT_TRUE(shouldReplaceTimecode(std::nullopt, "01:00:00", "01:00:00;00", MetadataSource::heuristic));
    EXPECT_FALSE(shouldReplaceTimecode(record("01:00:00:00", MetadataSource::heuristic), std::nullopt,
                                       "01:00:00", MetadataSource::userOverride));
    // Both texts are complete but the old one has no known source to compare with, so it stays,
    // even against a RAW SDK.
    EXPECT_FALSE(shouldReplaceTimecode(std::nullopt, "01:00:00:00", "02:00:00:00", MetadataSource::rawSDK));
    // Between two complete timecodes the higher rank wins. In the next case both sources are RAW
    // decoders of equal rank, and a tie keeps the existing value.
    EXPECT_TRUE(shouldReplaceTimecode(record("01:00:00:00", MetadataSource::mediaInfo), std::nullopt,
                                      "02:00:00:00", MetadataSource::redR3D));
    EXPECT_FALSE(shouldReplaceTimecode(record("01:00:00:00", MetadataSource::redR3D), std::nullopt,
                                       "02:00:00:00", MetadataSource::rawSDK));
    EXPECT_TRUE(shouldReplaceTimecode(record("01:00:00:00", MetadataSource::ffprobe), std::nullopt,
                                      "02:00:00:00", MetadataSource::mediaInfo));
}

TEST(RawProviderEnrichmentRulesTest, TimecodeRanksPutTheRawDecodersBelowOnlyTheUser) {
    using MetadataPipelineRules::timecodeSourceRank;
    const int user = timecodeSourceRank(MetadataSource::userOverride);
    const int raw = timecodeSourceRank(MetadataSource::rawSDK);
    // Goes through the whole enum table, so a source added to it later is checked as well.
    for (const auto& a : EnumTable<MetadataSource>::entries) {
        SCOPED_TRACE(std::string(a.raw));
        if (isRawSdkSource(a.value)) {
            EXPECT_EQ(timecodeSourceRank(a.value), raw);
        } else if (a.value != MetadataSource::userOverride) {
            // The user's source is left out here because it ranks above the decoders, which is
            // checked after the loop.
            EXPECT_LT(timecodeSourceRank(a.value), raw);
        }
    }
    EXPECT_GT(user, raw);
    EXPECT_EQ(timecodeSourceRank(MetadataSource::heuristic), -1);
}

TEST(RawProviderEnrichmentApplyTest, AuthoritativeSourcesOverrideOthersFill) {
    // The base holds values that conflict with the record, but no colour science, frame rate or
    // timecode, so overriding and filling can be observed separately.
    ClipMetadata base;
    base.camera.manufacturer = "Sony";
    base.camera.model = "FX6";
    base.raw.format = "XAVC";
    base.codec = "H.264";
    base.durationSeconds = 5;

    RawSDKMetadata r;
    r.providerID = "p";
    r.cameraManufacturer = "RED";
    r.cameraModel = "V-RAPTOR";
    r.codecOrRawFormat = "REDCODE Raw HQ";
    r.colorScience = "IPP2";
    r.duration = 10;
    r.frameRate = 24;
    r.startTimecode = "01:00:00:00";
    r.timecodeFPS = 24;
    r.iso = "800";

    // Its source is redR3D, which may override: camera, format and codec change. Duration does not
    // follow this rule and stays 5 although the record says 10.
    auto authoritative = provider("p");
    ClipMetadata clip = base;
    RawProviderEnrichment::apply(r, *authoritative, clip);
    EXPECT_EQ(clip.camera.manufacturer, "RED");
    EXPECT_EQ(clip.camera.model, "V-RAPTOR");
    EXPECT_EQ(clip.raw.format, "REDCODE Raw HQ");
    EXPECT_EQ(clip.codec, "REDCODE Raw HQ");
    EXPECT_EQ(clip.colorInfo.signalType, VideoSignalType::raw);
    EXPECT_EQ(clip.durationSeconds, 5.0) << "filled only";
    EXPECT_EQ(clip.frameRate, 24.0);
    EXPECT_EQ(clip.timecode, "01:00:00:00");
    ASSERT_TRUE(clip.timecodeInfo);
    EXPECT_EQ(clip.timecodeInfo->fps, 24.0);
    // The source comes from the provider, since the record itself does not carry one; later
    // timecode comparisons rank by it.
    EXPECT_EQ(clip.timecodeInfo->source, MetadataSource::redR3D);
    EXPECT_EQ(clip.recording.iso, "800");
    EXPECT_EQ(clip.recording.formatFPS, "24.0");
    EXPECT_FALSE(clip.recording.captureFPS) << "no off-speed rate, no capture rate";

    auto other = provider("q");
    // ExifTool is not an authoritative source, so the same record now fills gaps only: the colour
    // science is new, while camera, format and codec stay.
    other->source_ = MetadataSource::exifTool;
    clip = base;
    RawProviderEnrichment::apply(r, *other, clip);
    EXPECT_EQ(clip.camera.manufacturer, "Sony");
    EXPECT_EQ(clip.raw.format, "XAVC");
    EXPECT_EQ(clip.codec, "H.264");
    EXPECT_EQ(clip.raw.colorScience, "IPP2");
    // The RED format was not applied, so the signal type does not become raw either.
    EXPECT_EQ(clip.colorInfo.signalType, VideoSignalType::unknown);
}

TEST(RawProviderEnrichmentApplyTest, CandidatesAndResolvedColour) {
    RawSDKMetadata r;
    r.providerID = "p";
    // The capture gamma is present but blank, so gamma is not used in its place, and after
    // trimming nothing is left to offer. The capture gamut is missing altogether, so gamut takes
    // its place and is filed under the captureGamut key.
    r.captureGamma = "  ";
    r.gamma = "Log3G10";
    r.gamut = " REDWideGamutRGB ";
    r.decodeGamma = "Rec.709";
    r.exposureIndex = "1280";
    r.frameRate = 24;
    r.cdl = "1 1 1";

    auto p = provider("p");
    ClipMetadata clip;
    RawProviderEnrichment::apply(r, *p, clip);
    // emplace keeps the first candidate of each key, and candidates without a raw key share the
    // empty one.
    std::map<std::string, MetadataCandidate> byKey;
    for (const auto& c : clip.resolvedColor.candidates)
        byKey.emplace(c.rawKey.value_or(""), c);
    EXPECT_FALSE(byKey.count("rawSDK.captureGamma")) << "a blank capture gamma hides the gamma";
    ASSERT_TRUE(byKey.count("rawSDK.captureGamut"));
    const MetadataCandidate& gamut = byKey.at("rawSDK.captureGamut");
    EXPECT_EQ(gamut.value, "REDWideGamutRGB");
    EXPECT_EQ(gamut.confidence, MetadataConfidence::exact);
    EXPECT_EQ(gamut.priority, MetadataSourcePriority::priority(MetadataSource::redR3D));
    EXPECT_EQ(gamut.rawPayloadReference, "rawSDK");
    ASSERT_TRUE(byKey.count("rawSDK.cdl"));
    EXPECT_EQ(byKey.at("rawSDK.cdl").semanticType, MetadataSemanticType::look);
    EXPECT_FALSE(byKey.count("rawSDK.decodeGamma")) << "the resolver keeps colour candidates only";
    // The decode gamma still reaches the resolved colour although it is not among the candidates,
    // so looking for it only there would miss it.
    EXPECT_EQ(clip.resolvedColor.decodeGamma, "Rec.709");
    EXPECT_EQ(clip.colorInfo.cameraGamut, "REDWideGamutRGB");
    EXPECT_EQ(clip.colorInfo.detectionSources,
              std::vector<std::string>{std::string(displayName(MetadataSource::redR3D))});
    // The record has no ISO, so the exposure index takes its place.
    EXPECT_EQ(clip.recording.iso, "1280");

    // A record without any value still names its source and leaves the resolved colour alone.
    RawSDKMetadata empty;
    empty.providerID = "p";
    empty.cameraModel = " ";
    ClipMetadata untouched;
    // Set beforehand so that resolving again would show: with no candidates to work from, a new
    // resolution could lose this value.
    untouched.resolvedColor.selectedGamma = "S-Log3";
    RawProviderEnrichment::apply(empty, *p, untouched);
    EXPECT_EQ(untouched.resolvedColor.selectedGamma, "S-Log3");
    EXPECT_TRUE(untouched.resolvedColor.candidates.empty());
    EXPECT_EQ(untouched.metadataSources, std::vector<MetadataSource>{MetadataSource::redR3D});
    EXPECT_EQ(untouched.camera.model, " ") << "an authoritative source writes the record's text as it is";
}

} // namespace
