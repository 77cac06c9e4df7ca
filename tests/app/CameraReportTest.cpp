// Camera report document: summary, reel groups, title, frame estimate and JSON forms.
#include "Models/CameraReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kb;

namespace {

ClipMetadata clip(std::string reel, std::string name, std::int64_t size = 0,
                  std::optional<double> duration = {}, std::optional<double> rate = {}) {
    ClipMetadata c;
    c.id = Uuid::random();
    c.reelName = std::move(reel);
    c.fileName = std::move(name);
    c.fileSizeBytes = size;
    c.durationSeconds = duration;
    c.frameRate = rate;
    return c;
}

ProductionInfo info(std::string reportName = {}, std::string production = {}) {
    ProductionInfo p;
    p.reportName = std::move(reportName);
    p.production = std::move(production);
    return p;
}

CameraReport report(std::vector<ClipMetadata> clips, std::string source = "/Volumes/CARD_A",
                    ProductionInfo p = {}, std::int64_t proxies = 0) {
    return CameraReport("1.0", TimePoint{} + std::chrono::seconds(1'700'000'000), std::move(source),
                        std::move(p), std::move(clips), {}, proxies, 3, "Auto", ReportTheme::dark,
                        ReportOrientation::portrait, MetadataVisibilitySettings::defaults());
}

std::vector<std::string> names(const ReelGroup& g) {
    std::vector<std::string> out;
    for (const auto& c : g.clips())
        out.push_back(c.fileName);
    return out;
}

} // namespace

TEST(CameraReport, SummaryAndFrameEstimate) {
    const auto empty = ReportSummary::make({}, 5);
    EXPECT_EQ(empty, (ReportSummary{0, 5, 0.0, 0}));

    auto r =
        report({clip("A", "1", 100, 10.0, 23.976), clip("A", "2", 200, {}, 25), clip("A", "3", 300, 2.5)});
    EXPECT_EQ(r.summary, (ReportSummary{3, 0, 12.5, 600}));
    EXPECT_EQ(r.estimatedFrameCount(), 240);
    r.clips.push_back(clip("B", "4", 1, 0.5, 1.0));
    EXPECT_EQ(r.estimatedFrameCount(), 241) << "half rounds away from zero";
    EXPECT_EQ(r.summary.clipCount, 3) << "the summary is fixed at construction";
    EXPECT_EQ(r.reelGroups().size(), 2u);

    r.clips.push_back(clip("B", "5", std::numeric_limits<std::int64_t>::max(), std::nan(""), 25));
    r.clips.push_back(clip("B", "6", 1, 1e300, 1e10));
    EXPECT_EQ(r.estimatedFrameCount(), 241) << "non-finite or out-of-range products are left out";
    EXPECT_EQ(ReportSummary::make(r.clips, 0).totalSizeBytes, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(report({}).estimatedFrameCount(), 0);
}

TEST(CameraReport, ReelGrouping) {
    const auto groups = groupClipsByReel({clip("Reel 10", "x"), clip("Reel 2", "C2.mov"),
                                          clip("Reel 2", "C10.mov"), clip("", "e"), clip("b", "B001.mov", 1),
                                          clip("b", "a001.mov"), clip("b", "B001.mov", 2), clip("A", "y")});
    std::vector<std::string> reels;
    for (const auto& g : groups)
        reels.push_back(g.reelName());
    EXPECT_EQ(reels, (std::vector<std::string>{"", "A", "b", "Reel 2", "Reel 10"}));
    EXPECT_EQ(names(groups[2]), (std::vector<std::string>{"B001.mov", "B001.mov", "a001.mov"}));
    EXPECT_EQ(groups[2].clips()[0].fileSizeBytes, 1) << "stable for equal names";
    EXPECT_EQ(groups[2].totalSizeBytes(), 3);
    EXPECT_EQ(names(groups[3]), (std::vector<std::string>{"C10.mov", "C2.mov"}));

    // Reels the natural order ranks equal still form two groups, in a fixed order.
    for (const auto& input : {std::vector<ClipMetadata>{clip("reel1", "a"), clip("Reel1", "b")},
                              std::vector<ClipMetadata>{clip("Reel1", "b"), clip("reel1", "a")}}) {
        const auto pair = groupClipsByReel(input);
        ASSERT_EQ(pair.size(), 2u);
        EXPECT_EQ(pair[0].reelName(), "Reel1");
        EXPECT_EQ(pair[1].reelName(), "reel1");
    }
    EXPECT_EQ(groups[0].id(), "");
    EXPECT_TRUE(groupClipsByReel({}).empty());
}

TEST(CameraReport, DisplayTitle) {
    EXPECT_EQ(report({}, "/x", info("Day 1", "Show")).displayTitle(), "Day 1");
    EXPECT_EQ(report({}, "/x", info(" ", "Show")).displayTitle(), " ");
    EXPECT_EQ(report({}, "/x", info("", "Show")).displayTitle(), "Show");
    EXPECT_EQ(report({}, "/Volumes/CARD_A").displayTitle(), "CARD_A");
    EXPECT_EQ(report({}, "").displayTitle(), "Camera Report");
}

TEST(CameraReport, JsonRoundTripAndStrictReading) {
    ProductionInfo p = info("Day 1", "Show");
    p.shootDay = TimePoint{} + std::chrono::seconds(1'700'000'000);
    auto r = report({clip("A", "1", 100, 10.0, 25)}, "/src", p, 2);
    r.errors.push_back(ScanErrorItem{Uuid::random(), "/src/bad.mov", "Cannot read"});
    const nlohmann::json written = toJson(r);
    EXPECT_EQ(written.size(), 12u);
    EXPECT_FALSE(written["production"].contains("logoPath"));
    EXPECT_EQ(written["theme"], "Dark");
    EXPECT_EQ(CameraReport::fromJson(written), r);

    nlohmann::json lowerTheme = written;
    lowerTheme["theme"] = "dark";
    EXPECT_FALSE(CameraReport::fromJson(lowerTheme));
    nlohmann::json noNotes = written["production"];
    noNotes.erase("notes");
    EXPECT_FALSE(ProductionInfo::fromJson(noNotes));
    nlohmann::json withLogo = written["production"];
    withLogo["logoPath"] = "/logo.png";
    EXPECT_EQ(ProductionInfo::fromJson(withLogo)->logoPath, "/logo.png");

    nlohmann::json edited = written;
    edited["summary"]["clipCount"] = 9;
    EXPECT_EQ(CameraReport::fromJson(edited)->summary.clipCount, 9) << "a read summary is not recounted";
}
