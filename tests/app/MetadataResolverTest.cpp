// One value per field by priority, confidence and length; conflicts and their texts.
#include "Services/Pipeline/MetadataResolver.h"

#include <gtest/gtest.h>

using namespace kb;
using T = MetadataSemanticType;
using S = MetadataSource;
using C = MetadataConfidence;

namespace {
// Without a priority the candidate ranks by its source, which the userOverride over rawSDK case
// relies on. An explicit priority takes the place of that rank.
MetadataCandidate cand(T type, const std::string& value, S source, C conf,
                       std::optional<std::int64_t> priority = std::nullopt) {
    return MetadataCandidate::make(
        {.semanticType = type, .value = value, .source = source, .confidence = conf, .priority = priority});
}
} // namespace

// Candidates are compared by priority, then confidence, then length of the value, and at last by
// input order. Each case makes the earlier keys equal so that the next one decides.
TEST(MetadataResolver, BestCandidateOrder) {
    MetadataResolver r;
    struct Case {
        const char* name;
        std::vector<MetadataCandidate> list;
        std::optional<std::string> winner;
        std::optional<S> source;
    };
    // exifTool and sonyRTMD must have the same default priority. If sonyRTMD ranked higher, CD
    // would win the complete tie; if exifTool ranked higher, A would win the confidence case. In
    // the last case 950 lifts a low-confidence heuristic above userOverride, so the default of
    // userOverride has to stay below 950.
    const Case cases[] = {
        {"empty", {}, std::nullopt, std::nullopt},
        {"priority before confidence",
         {cand(T::gamma, "A", S::rawSDK, C::exact), cand(T::gamma, "B", S::userOverride, C::low)},
         "B",
         S::userOverride},
        {"confidence on equal priority",
         {cand(T::gamma, "A", S::exifTool, C::medium), cand(T::gamma, "B", S::sonyRTMD, C::high)},
         "B",
         S::sonyRTMD},
        {"longer value on a tie",
         {cand(T::gamma, "S-Log3", S::exifTool, C::high),
          cand(T::gamma, "Sony S-Log3", S::exifTool, C::high)},
         "Sony S-Log3",
         S::exifTool},
        {"complete tie keeps input order",
         {cand(T::gamma, "AB", S::exifTool, C::high), cand(T::gamma, "CD", S::sonyRTMD, C::high)},
         "AB",
         S::exifTool},
        {"empty value never wins",
         {cand(T::gamma, "", S::userOverride, C::exact), cand(T::gamma, "x", S::heuristic, C::low)},
         "x",
         S::heuristic},
        {"stored priority counts",
         {cand(T::gamma, "low source", S::heuristic, C::low, 950),
          cand(T::gamma, "B", S::userOverride, C::exact)},
         "low source",
         S::heuristic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto best = r.bestCandidate(T::gamma, c.list);
        // This has to stop the test on a mismatch, because the block below dereferences the
        // expected winner and source whenever a candidate was found.
        ASSERT_EQ(best.has_value(), c.winner.has_value());
        if (best) {
            EXPECT_EQ(best->normalizedValue, *c.winner);
            EXPECT_EQ(best->source, *c.source);
        }
    }
}

TEST(MetadataResolver, ResolveColourWithConflicts) {
    MetadataResolver r;
    auto empty = r.resolveColor({});
    // No candidates give a default-constructed result, not an error.
    EXPECT_EQ(empty, ResolvedColorMetadata{});

    auto gamma = cand(T::gamma, "Sony S-Log3", S::sonyRTMD, C::high);
    auto gamut = cand(T::gamut, "Sony S-Gamut3.Cine", S::sonyRTMD, C::exact);
    auto other = cand(T::gamma, "S-Log2", S::exifTool, C::medium);
    // Exact confidence does not help this one, since a heuristic source ranks below sonyRTMD. It
    // also differs from the selected gamma in case only, so it must not be reported as a conflict.
    auto sameUpToCase = cand(T::gamma, "sony s-log3", S::heuristic, C::exact);
    auto transfer = cand(T::transferFunction, "bt709", S::ffprobe, C::high);
    auto primaries = cand(T::colorPrimaries, "Rec.709", S::avFoundation, C::high);
    auto iso = cand(T::iso, "800", S::exifTool, C::high);
    // The ISO candidate comes first to show that a foreign type is skipped wherever it stands in
    // the list.
    auto res = r.resolveColor({iso, gamma, gamut, other, sameUpToCase, transfer, primaries});
    EXPECT_EQ(res.selectedGamma, "Sony S-Log3");
    EXPECT_EQ(res.selectedGamut, "Sony S-Gamut3.Cine");
    // The colour space is built as gamut, slash, gamma. With no gamut it is the gamma alone, as
    // the last check of this test shows.
    EXPECT_EQ(res.selectedColorSpace, "Sony S-Gamut3.Cine / Sony S-Log3");
    EXPECT_EQ(res.captureGamma, "Sony S-Log3");
    EXPECT_EQ(res.containerTransferFunction, "bt709");
    EXPECT_EQ(res.containerPrimaries, "Rec.709");
    // The selected gamma is only high, so the overall confidence is not simply taken from the
    // gamma. The exact gamut can raise it.
    EXPECT_EQ(res.confidence, C::exact);
    // The spelling that differs only in case stays in the candidate list even though it causes no
    // conflict.
    EXPECT_EQ(res.candidates.size(), 6u); // the ISO candidate is not a colour candidate
    // The three are S-Log2 against the chosen gamma, the bt709 transfer function against that
    // gamma, and the Rec.709 primaries against the gamut. Conflicts within one type come before
    // those with the container, and the indexed checks below depend on this order and on the
    // count.
    ASSERT_EQ(res.conflicts.size(), 3u);
    EXPECT_EQ(res.conflicts[0].semanticType, T::gamma);
    // Only S-Log2 is rejected here. The container's transfer function has a type of its own and
    // appears in the next conflict instead.
    EXPECT_EQ(res.conflicts[0].rejected, std::vector<MetadataCandidate>{other});
    EXPECT_EQ(res.conflicts[0].warning, "gamma metadata has conflicting candidates");
    EXPECT_EQ(res.conflicts[0].reason, "Sony RTMD/KLV selected by source priority/confidence");
    EXPECT_EQ(res.conflicts[1].warning, "Container color metadata conflicts with camera capture metadata");
    EXPECT_EQ(res.conflicts[1].rejected, std::vector<MetadataCandidate>{transfer});
    EXPECT_EQ(res.conflicts[1].reason, "Capture/RAW metadata has higher priority than container tags");
    // There is just one gamut candidate, so this conflict can only come from the container
    // primaries.
    EXPECT_EQ(res.conflicts[2].semanticType, T::gamut);

    // Only a gamma: the colour space is the gamma.
    EXPECT_EQ(r.resolveColor({gamma}).selectedColorSpace, "Sony S-Log3");
}

// A conflict needs three things at once: a selected value from a capture source, a tag from a
// container source, and a camera curve that meets a Rec.709 tag.
TEST(MetadataResolver, CaptureContainerConflictRules) {
    MetadataResolver r;
    struct Case {
        const char* name;
        MetadataCandidate selected;
        MetadataCandidate container;
        bool conflict;
    };
    // The four cases without a conflict each change one part of the first case: the source of the
    // gamma, the source of the tag, the text of the tag, or the gamma itself. The maker curve has
    // no "log" in its name and must count as a camera curve all the same. In x7091 the digits 709
    // sit inside a longer number, so a plain substring search would report a false conflict.
    const Case cases[] = {
        {"camera log vs bt709", cand(T::gamma, "Sony S-Log3", S::sonyRTMD, C::high),
         cand(T::transferFunction, "bt709", S::ffprobe, C::high), true},
        {"maker curve", cand(T::gamma, "ZORV Kurv3", S::zorvMetadata, C::high),
         cand(T::transferFunction, "bt709", S::ffprobe, C::high), true},
        {"exifTool is no capture source", cand(T::gamma, "Sony S-Log3", S::exifTool, C::high),
         cand(T::transferFunction, "bt709", S::ffprobe, C::high), false},
        {"sidecar is no container source", cand(T::gamma, "Sony S-Log3", S::sonyRTMD, C::high),
         cand(T::transferFunction, "bt709", S::sidecar, C::high), false},
        {"identifier holding 709 is not Rec.709", cand(T::gamma, "Sony S-Log3", S::sonyRTMD, C::high),
         cand(T::transferFunction, "x7091", S::ffprobe, C::high), false},
        {"no log word", cand(T::gamma, "Rec.709", S::sonyRTMD, C::high),
         cand(T::transferFunction, "bt709", S::ffprobe, C::high), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.captureContainerConflict(c.selected, c.container).has_value(), c.conflict);
    }
}

TEST(MetadataResolver, TimecodeAndCamera) {
    MetadataResolver r;
    auto tc = [](S source, C conf, const char* text) {
        ClipTimecode t;
        t.startTimecode = text;
        t.source = source;
        t.confidence = conf;
        return t;
    };
    // Timecodes are ranked by confidence before source, unlike the candidates above, where
    // priority comes first. The ffprobe value therefore wins with high against medium.
    auto res = r.resolveTimecode({tc(S::sonyRTMD, C::medium, "a"), tc(S::ffprobe, C::high, "b")});
    EXPECT_EQ(res.selected->startTimecode, "b");
    // With equal confidence the source decides, and sonyRTMD wins although it is listed second.
    // Input order alone would have given b.
    res = r.resolveTimecode({tc(S::ffprobe, C::high, "b"), tc(S::sonyRTMD, C::high, "a")});
    EXPECT_EQ(res.selected->startTimecode, "a");
    EXPECT_EQ(res.rejected.size(), 1u);
    // An empty list leaves the selection unset, so callers must test it before they dereference
    // it.
    EXPECT_FALSE(r.resolveTimecode({}).selected);

    auto first = cand(T::cameraModel, "ILME-FX30", S::exifTool, C::high);
    auto second = cand(T::cameraModel, "ILME-FX30", S::sonyRTMD, C::high);
    auto maker = cand(T::cameraManufacturer, "Sony", S::exifTool, C::high);
    // The same candidate is passed twice on purpose. first wins over second by input order, as
    // priority, confidence and length are equal.
    auto cam = r.resolveCamera({first, second, first, maker});
    EXPECT_EQ(cam.model, "ILME-FX30");
    EXPECT_EQ(cam.manufacturer, "Sony");
    // Rejection compares whole candidates, not just values. The repeated first equals the
    // selection and is dropped, while second has the same model text but another source and is
    // kept. The manufacturer fills its own field and competes with neither.
    EXPECT_EQ(cam.rejectedCandidates, std::vector<MetadataCandidate>{second});
}
