// Interpreted metadata in the clip record: best colour candidates, signal types, the timecode pick,
// conflicts and warnings added once, and the ExifTool source.
#include "Services/Interpreters/InterpretedMetadataApplier.h"

#include <gtest/gtest.h>

using namespace kb;
namespace A = InterpretedMetadataApplier;
using T = MetadataSemanticType;
using C = MetadataConfidence;

namespace {

MetadataCandidate candidate(T type, std::string value, std::int64_t priority, C confidence = C::medium,
                            std::vector<std::string> warnings = {}) {
    return MetadataCandidate::make({.semanticType = type,
                                    .value = std::move(value),
                                    .source = MetadataSource::exifTool,
                                    .confidence = confidence,
                                    .priority = priority,
                                    .warnings = std::move(warnings)});
}

} // namespace

TEST(InterpretedMetadataApplier, BestGammaByPriorityThenConfidenceThenLength) {
    const std::vector<std::pair<std::vector<MetadataCandidate>, std::string>> cases{
        {{candidate(T::gamma, "S-Log3", 600, C::exact), candidate(T::gamma, "S-Log2", 700, C::low)},
         "S-Log2"},
        {{candidate(T::gamma, "Log3", 600), candidate(T::gamma, "Log3G10", 600)}, "Log3G10"},
        {{candidate(T::gamma, "LogA", 600), candidate(T::gamma, "LogB", 600)}, "LogA"},
    };
    for (const auto& [gammas, winner] : cases) {
        ClipMetadata clip;
        A::applyColorCandidates({.gammaCandidates = gammas}, clip);
        EXPECT_EQ(clip.colorInfo.cameraGamma, winner);
    }
}

TEST(InterpretedMetadataApplier, SignalTypeFromTheBestGamma) {
    struct Case {
        std::string gamma;
        VideoSignalType before, after;
        std::optional<std::string> logFormat;
        size_t warnings;
    };
    const std::vector<Case> cases{
        {"REC.709", VideoSignalType::unknown, VideoSignalType::rec709, std::nullopt, 0},
        {"Linear RAW", VideoSignalType::unknown, VideoSignalType::raw, std::nullopt, 0},
        {"S-Log3", VideoSignalType::rec709, VideoSignalType::log, "S-Log3", 1},
        {"HLG", VideoSignalType::unknown, VideoSignalType::hdr, std::nullopt, 0},
        {"ST 2084 PQ", VideoSignalType::unknown, VideoSignalType::hdr, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        ClipMetadata clip;
        clip.colorInfo.signalType = c.before;
        A::applyColorCandidates({.gammaCandidates = {candidate(T::gamma, c.gamma, 600, C::exact)}}, clip);
        EXPECT_EQ(clip.colorInfo.signalType, c.after) << c.gamma;
        EXPECT_EQ(clip.colorInfo.logFormat, c.logFormat) << c.gamma;
        EXPECT_EQ(clip.colorInfo.confidence, DetectionConfidence::high);
        EXPECT_EQ(clip.colorInfo.colorWarnings.size(), c.warnings) << c.gamma;
    }
}

TEST(InterpretedMetadataApplier, ColourSpaceFromGamutAndGammaAndWarningsOfTheGammaOnly) {
    ClipMetadata clip;
    A::applyColorCandidates(
        {.gammaCandidates = {candidate(T::gamma, "S-Log3", 600)},
         .gamutCandidates = {candidate(T::gamut, "S-Gamut3.Cine", 600, C::medium, {"gamut?"})}},
        clip);
    EXPECT_EQ(clip.colorInfo.colorSpace, "S-Gamut3.Cine / S-Log3");
    EXPECT_TRUE(clip.colorInfo.colorWarnings.empty());
    EXPECT_EQ(clip.colorInfo.detectionSources, std::vector<std::string>{"ExifTool"});
}

TEST(InterpretedMetadataApplier, ApplyFillsPicksTheTimecodeAndAddsSourcesOnce) {
    ClipMetadata clip;
    clip.camera.model = "kept";
    clip.timecode = "00:00:00:00";
    clip.timecodeInfo = ClipTimecode{.startTimecode = "00:00:00:00", .source = MetadataSource::heuristic};
    InterpretedClipMetadata in;
    in.camera.model = "ignored";
    in.camera.manufacturer = "Sony";
    in.timecodeCandidates = {
        ClipTimecode{
            .startTimecode = "02:00:00:00", .source = MetadataSource::exifTool, .confidence = C::medium},
        ClipTimecode{
            .startTimecode = "01:00:00:00", .source = MetadataSource::exifTool, .confidence = C::exact},
        ClipTimecode{
            .startTimecode = "03:00:00:00", .source = MetadataSource::exifTool, .confidence = C::exact}};
    in.warnings = {"w", "w"};
    A::apply(in, clip);
    EXPECT_EQ(clip.camera.model, "kept");
    EXPECT_EQ(clip.camera.manufacturer, "Sony");
    EXPECT_EQ(clip.timecode, "01:00:00:00");
    EXPECT_EQ(clip.warnings, (std::vector<std::string>{"w", "w"}));
    EXPECT_EQ(clip.metadataSources, std::vector<MetadataSource>{MetadataSource::exifTool});
    A::apply(in, clip);
    EXPECT_EQ(clip.warnings.size(), 2u);

    ClipMetadata noStart;
    noStart.timecode = "00:00:00";
    A::apply({.timecodeCandidates = {ClipTimecode{.confidence = C::exact},
                                     ClipTimecode{.startTimecode = "01:00:00:00", .confidence = C::high}}},
             noStart);
    EXPECT_EQ(noStart.timecode, "00:00:00");
}

TEST(InterpretedMetadataApplier, ConflictsAreListedOnce) {
    InterpretedClipMetadata in;
    in.gammaCandidates = {candidate(T::gamma, "S-Log3", 700), candidate(T::gamma, "Rec.709", 300)};
    const ClipMetadata first = A::merged(ClipMetadata{}, in);
    ASSERT_EQ(first.conflicts.size(), 1u);
    ASSERT_EQ(first.colorInfo.colorWarnings, std::vector<std::string>{first.conflicts[0].warning});
    ClipMetadata clip;
    clip.conflicts = first.conflicts;
    clip.colorInfo.colorWarnings = first.colorInfo.colorWarnings;
    A::apply(in, clip);
    EXPECT_EQ(clip.conflicts, first.conflicts);
    EXPECT_EQ(clip.colorInfo.colorWarnings, first.colorInfo.colorWarnings);
}
