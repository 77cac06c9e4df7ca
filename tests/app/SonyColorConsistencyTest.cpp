// Sony camera groups agreeing on a log profile, and the production credits prefilled from a scan.
#include "Stores/SonyColorConsistency.h"
#include "Stores/ProductionPrefill.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kb;
namespace scc = kb::SonyColorConsistency;

namespace {

const std::string gamut3 = "Sony S-Gamut3.Cine";
// The word "log" in this text matters: a Sony gamma without it gives a clip no profile to share.
const std::string log3 = "Sony S-Log3";

// Makes clips that share reel, maker and model, so those in the same folder with the same
// extension form one group. Without gamut and gamma the clip is one that can borrow. Only
// colorInfo is filled; a test that needs resolvedColor sets it itself.
ClipMetadata sonyClip(std::string path, std::optional<std::string> gamut = std::nullopt,
                      std::optional<std::string> gamma = std::nullopt) {
    ClipMetadata clip;
    clip.id = Uuid::random();
    clip.path = std::move(path);
    clip.reelName = "A001";
    clip.camera.manufacturer = "Sony";
    clip.camera.model = "ILME-FX3";
    clip.colorInfo.cameraGamut = std::move(gamut);
    clip.colorInfo.cameraGamma = std::move(gamma);
    return clip;
}

// consistentClips returns only the clips it changed, each with its index in the input. The index
// alone is enough to show who borrowed a profile.
std::vector<std::size_t> changedIndices(const std::vector<ClipMetadata>& clips) {
    std::vector<std::size_t> out;
    for (const auto& [i, clip] : scc::consistentClips(clips, "Auto"))
        out.push_back(i);
    return out;
}

template <typename T> std::size_t count(const std::vector<T>& list, const T& value) {
    return std::size_t(std::count(list.begin(), list.end(), value));
}

} // namespace

// Two clips agree on a profile and the third has no colour, so only the third comes back, at index
// 2, with every field that borrowing touches filled in.
TEST(SonyColorConsistency, ClipWithoutColourBorrowsTheAgreedProfile) {
    const std::vector<ClipMetadata> clips = {sonyClip("/card/C001.MP4", gamut3, log3),
                                             sonyClip("/card/C002.MP4", gamut3, log3),
                                             sonyClip("/card/C003.MP4")};
    const auto changed = scc::consistentClips(clips, "Auto");
    // Stops the test here if nothing was returned, because the next lines index into the result.
    ASSERT_EQ(changed.size(), 1u);
    ASSERT_EQ(changed[0].first, 2u);
    const ClipMetadata& clip = changed[0].second;
    EXPECT_EQ(clip.colorInfo.signalType, VideoSignalType::log);
    EXPECT_EQ(clip.colorInfo.cameraGamut, gamut3);
    EXPECT_EQ(clip.colorInfo.cameraGamma, log3);
    EXPECT_EQ(clip.colorInfo.logFormat, log3);
    // Joined from the borrowed gamut and gamma with a slash between them.
    EXPECT_EQ(clip.colorInfo.colorSpace, "Sony S-Gamut3.Cine / Sony S-Log3");
    // The profile comes from sibling clips and not from the clip itself, so it counts as medium,
    // and the warning and the source below say where it came from.
    EXPECT_EQ(clip.colorInfo.confidence, DetectionConfidence::medium);
    EXPECT_EQ(clip.colorInfo.colorWarnings, std::vector<std::string>{scc::inferredWarning});
    EXPECT_EQ(clip.colorInfo.detectionSources, std::vector<std::string>{scc::detectionSource});
    EXPECT_EQ(clip.metadataSources, std::vector<MetadataSource>{MetadataSource::cameraHeuristic});
    EXPECT_EQ(clip.colorInfo.appliedConversion, "Auto: Sony S-Log3 to Rec.709");
    EXPECT_EQ(clip.resolvedColor.selectedGamut, gamut3);
    EXPECT_EQ(clip.resolvedColor.selectedGamma, log3);
    // One candidate for each borrowed value, gamut first and gamma second; the index checks below
    // depend on that order.
    ASSERT_EQ(clip.resolvedColor.candidates.size(), 2u);
    const MetadataCandidate& gamut = clip.resolvedColor.candidates[0];
    EXPECT_EQ(gamut.semanticType, MetadataSemanticType::gamut);
    EXPECT_EQ(gamut.rawKey, "SiblingSonyColorProfile.gamut");
    EXPECT_EQ(gamut.source, MetadataSource::cameraHeuristic);
    EXPECT_EQ(gamut.confidence, MetadataConfidence::medium);
    EXPECT_EQ(gamut.priority, 100);
    EXPECT_EQ(clip.resolvedColor.candidates[1].rawKey, "SiblingSonyColorProfile.gamma");
}

// Which members of a group change, for groups that agree, disagree or are kept apart.
TEST(SonyColorConsistency, GroupsAndDecisions) {
    // Has the profile in resolvedColor while colorInfo is blank, so it still needs filling.
    auto withResolvedOnly = [] {
        ClipMetadata c = sonyClip("/card/C003.MP4");
        c.resolvedColor.selectedGamut = gamut3;
        c.resolvedColor.selectedGamma = log3;
        return c;
    };
    auto complete = [](std::string colorSpace) {
        // A Sony gamma without "log" yields no profile of its own, so it does not break agreement.
        ClipMetadata c = sonyClip("/card/C003.MP4", "Sony S-Gamut", "Sony Cine4");
        // Gamut and gamma are set in both places so the clip counts as complete. That leaves the
        // colour space as the only thing that decides whether it is replaced.
        c.resolvedColor.selectedGamut = "Sony S-Gamut";
        c.resolvedColor.selectedGamma = "Sony Cine4";
        c.colorInfo.colorSpace = std::move(colorSpace);
        return c;
    };
    auto other = [](std::string path, std::string reel = "A001") {
        ClipMetadata c = sonyClip(std::move(path));
        c.reelName = std::move(reel);
        return c;
    };
    // Both clips made this way have the same path. They still count as two votes for the profile,
    // since clips are not merged by path.
    auto fx30 = [](std::string model) {
        ClipMetadata c = sonyClip("/card/C00.MP4", gamut3, log3);
        c.camera.model = std::move(model);
        return c;
    };
    // Keeps the Sony model name and changes only the maker, so the maker alone must keep the clip
    // out.
    auto nonSony = [] {
        ClipMetadata c = sonyClip("/card/C003.MP4");
        c.camera.manufacturer = "Canon";
        return c;
    };
    const struct {
        const char* name;
        std::vector<ClipMetadata> clips;
        // Indices of the clips expected to change. At least two clips of a group must carry a
        // profile and all profiles must match: in "one profile only" a single clip has one, and in
        // "two profiles disagree" S-Log2 stands against S-Log3, so the third clip stays blank.
        std::vector<std::size_t> changed;
    } cases[] = {
        {"group of one", {sonyClip("/card/C001.MP4", gamut3, log3)}, {}},
        {"one profile only", {sonyClip("/card/C001.MP4", gamut3, log3), sonyClip("/card/C002.MP4")}, {}},
        {"two profiles disagree",
         {sonyClip("/card/C001.MP4", gamut3, log3), sonyClip("/card/C002.MP4", gamut3, "Sony S-Log2"),
          sonyClip("/card/C003.MP4")},
         {}},
        {"non-Sony gamut kept",
         {sonyClip("/card/C001.MP4", gamut3, log3), sonyClip("/card/C002.MP4", gamut3, log3),
          sonyClip("/card/C003.MP4", "Rec.709")},
         {}},
        {"gamma without log gives no profile",
         {sonyClip("/card/C001.MP4", gamut3, log3), sonyClip("/card/C002.MP4", gamut3, "Sony Cine"),
          sonyClip("/card/C003.MP4")},
         {}},
        {"complete colour with a real colour space kept",
         {sonyClip("/card/C001.MP4", gamut3, log3), sonyClip("/card/C002.MP4", gamut3, log3),
          complete("Rec.709")},
         {}},
        {"complete colour in a YUV container replaced",
         {sonyClip("/card/C001.MP4", gamut3, log3), sonyClip("/card/C002.MP4", gamut3, log3),
          complete("yuv422p10")},
         {2}},
        {"complete colour in an Unknown container replaced",
         {sonyClip("/card/C001.MP4", gamut3, log3), sonyClip("/card/C002.MP4", gamut3, log3),
          complete("UNKNOWN")},
         {2}},
        {"profile only in the resolved colour is filled in",
         {sonyClip("/card/C001.MP4", gamut3, log3), sonyClip("/card/C002.MP4", gamut3, log3),
          withResolvedOnly()},
         {2}},
        {"another folder, extension or reel is another group",
         {sonyClip("/card/C001.MP4", gamut3, log3), sonyClip("/card/C002.MP4", gamut3, log3),
          other("/card2/C003.MP4"), other("/card/C004.MXF"), other("/card/C005.MP4", "B001")},
         {}},
        {"extension case and dot segments do not split a group",
         {sonyClip("/card/C001.MP4", gamut3, log3), sonyClip("/card/x/../C002.mp4", gamut3, log3),
          other("/card/C003.Mp4")},
         {2}},
        {"both FX30 spellings are one camera",
         {fx30("ILME-FX30"), fx30("FX30"),
          [] {
              ClipMetadata c = sonyClip("/card/C003.MP4");
              // Lower case on purpose: the model is compared without regard to case, and "FX30"
              // counts as the same camera as "ILME-FX30".
              c.camera.model = "ilme-fx30";
              return c;
          }()},
         {2}},
        {"non-Sony member is left alone",
         {sonyClip("/card/C001.MP4", gamut3, log3), sonyClip("/card/C002.MP4", gamut3, log3), nonSony()},
         {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(changedIndices(c.clips), c.changed) << c.name;
}

// Tries each sign of a Sony clip by itself, clearing the one before, so that no test passes on an
// earlier sign.
TEST(SonyColorConsistency, SonyTestsAndModelKey) {
    ClipMetadata clip;
    EXPECT_FALSE(scc::isSonyClip(clip));
    // With neither model nor maker the key falls back to "unknown"; with only a maker it becomes
    // the maker in lower case.
    EXPECT_EQ(scc::normalizedSonyCameraModel(clip), "unknown");
    clip.camera.manufacturer = "SONY";
    EXPECT_TRUE(scc::isSonyClip(clip));
    EXPECT_EQ(scc::normalizedSonyCameraModel(clip), "sony");
    clip.camera.manufacturer.reset();
    clip.codec = "XAVC S";
    EXPECT_TRUE(scc::isSonyClip(clip));
    clip.codec.reset();
    // With maker and codec cleared, this metadata source alone marks the clip as Sony.
    clip.metadataSources = {MetadataSource::sonyRTMD};
    EXPECT_TRUE(scc::isSonyClip(clip));
    clip.camera.model = "ILME-FX6";
    // Set but empty, which differs from unset: the key joins model and device name with a space,
    // so the space remains at its end.
    clip.camera.deviceModelName = "";
    EXPECT_EQ(scc::normalizedSonyCameraModel(clip), "ilme-fx6 ");

    // Pairs a colour space text with whether it says nothing useful about the picture. "Unknown"
    // must match as a whole, so a trailing space makes it an ordinary value, and an empty text is
    // not unresolved either.
    for (const auto& [text, unresolved] :
         std::vector<std::pair<std::string, bool>>{{"YUV 4:2:2", true},
                                                   {"Unknown", true},
                                                   {"unknown ", false},
                                                   {"urn:smpte:ul:060e2b34.0401.0101.0E06040101010605", true},
                                                   {"Rec.709", false},
                                                   {"", false}})
        EXPECT_EQ(scc::isUnresolvedContainerColor(text), unresolved) << text;
}

TEST(SonyColorConsistency, ApplyingTwiceAddsNoSecondMarks) {
    ClipMetadata clip = sonyClip("/card/C003.MP4");
    // Starts above medium to show that borrowing does not lower a confidence that is already
    // higher.
    clip.colorInfo.confidence = DetectionConfidence::high;
    const SonyColorProfile p{gamut3, log3};
    scc::applySiblingColorProfile(p, "None", clip);
    // The source, warning and metadata marks are added only if not yet present, but the candidates
    // are appended each time: two calls with two candidates each give four.
    scc::applySiblingColorProfile(p, "None", clip);
    EXPECT_EQ(count(clip.colorInfo.detectionSources, std::string(scc::detectionSource)), 1u);
    EXPECT_EQ(count(clip.colorInfo.colorWarnings, std::string(scc::inferredWarning)), 1u);
    EXPECT_EQ(count(clip.metadataSources, MetadataSource::cameraHeuristic), 1u);
    EXPECT_EQ(clip.resolvedColor.candidates.size(), 4u);
    EXPECT_EQ(clip.colorInfo.confidence, DetectionConfidence::high);
    // With "None" chosen no conversion is recorded, unlike the "Auto" case, which names one.
    EXPECT_FALSE(clip.colorInfo.appliedConversion);
}

TEST(ProductionPrefill, FillsOnlyBlankFields) {
    // The third argument fills detectedCamera, which supplies the name when maker and model are
    // unset.
    auto camera = [](std::optional<std::string> maker, std::optional<std::string> model,
                     std::optional<std::string> detected = std::nullopt) {
        ClipMetadata c;
        c.camera.manufacturer = std::move(maker);
        c.camera.model = std::move(model);
        c.colorInfo.detectedCamera = std::move(detected);
        return c;
    };
    const std::vector<ClipMetadata> clips = {camera("Sony", "ILME-FX3"), camera("sony", "ilme-fx3"),
                                             camera("Unknown", std::nullopt),
                                             camera(std::nullopt, std::nullopt, " FX30 ")};
    // The two Sony clips differ only in case, so they give one name in the first spelling. The
    // maker "Unknown" without a model gives no name, and " FX30 " is trimmed.
    EXPECT_EQ(ProductionPrefill::uniqueCameraNames(clips),
              (std::vector<std::string>{"Sony ILME-FX3", "FX30"}));

    ProductionInfo blank;
    // Spaces and line breaks alone count as blank, so this is filled with the folder name. The
    // slash at the end of the path does not turn that name into an empty one.
    blank.production = "  \n";
    blank.dop = "Jo";
    const ProductionInfo filled = ProductionPrefill::prefilled(blank, "/media/Day 3/", clips);
    EXPECT_EQ(filled.production, "Day 3");
    EXPECT_EQ(filled.camera, "Sony ILME-FX3, FX30");
    EXPECT_EQ(filled.dop, "Jo");

    ProductionInfo typed;
    // One visible character is enough to count as typed, and the leading space is kept, since the
    // whole result must equal the input.
    typed.production = " x";
    typed.camera = "Alexa";
    EXPECT_EQ(ProductionPrefill::prefilled(typed, "/media/Day 3", clips), typed);
    // Without clips there is no camera name to offer, so the field stays empty.
    EXPECT_EQ(ProductionPrefill::prefilled(ProductionInfo{}, "/media/Day 3", {}).camera, "");
}
