// The passes that follow a completed scan: Sony camera groups agreeing on their log profile and the
// production credits prefilled from the scanned folder and its cameras.
#include "ScanSessionFixtures.h"
#include "ScanStoreHarness.h"

#include "Stores/SonyColorConsistency.h"

#include <gtest/gtest.h>

using namespace kb;
using kbtest::ScanStoreFixture;

// Runs a scripted scan of three Sony clips, two with a log profile and one without, and checks
// what the store fills in afterwards without replacing what the user typed.
TEST(ScanStorePostScan, CompletedScanSharesTheGroupProfileAndPrefillsCredits) {
    ScanStoreFixture f;
    ClipMetadata sony;
    sony.reelName = "A001";
    sony.camera.manufacturer = "Sony";
    sony.camera.model = "ILME-FX3";
    ClipMetadata logged = sony;
    logged.colorInfo.cameraGamut = "Sony S-Gamut3.Cine";
    logged.colorInfo.cameraGamma = "Sony S-Log3";
    f.extractor->clips = {{"C001.MP4", logged}, {"C002.MP4", logged}, {"C003.MP4", sony}};
    f.stills.stills = 0;

    f.store->useSourceFolder(f.card({"C001.MP4", "C002.MP4", "C003.MP4"}), *f.settings);
    // Typed after the folder is chosen but before the pool runs its work, so the prefill meets a
    // field already in use and fills only the camera.
    ProductionInfo typed = f.store->production();
    typed.production = "Typed";
    f.store->setProduction(typed);
    f.pool.runAll();
    ASSERT_TRUE(kbtest::waitUntil([&] { return f.store->hasCompletedScan(); }));

    // C003 has no gamut or gamma of its own. It shares reel, manufacturer and model with the other
    // two, takes their pair, and is marked with a warning as inferred; the clips that supplied the
    // profile get none.
    const ClipMetadata& third = f.clipNamed("C003.MP4");
    EXPECT_EQ(third.colorInfo.colorSpace, "Sony S-Gamut3.Cine / Sony S-Log3");
    EXPECT_EQ(third.colorInfo.colorWarnings, std::vector<std::string>{SonyColorConsistency::inferredWarning});
    EXPECT_TRUE(f.clipNamed("C001.MP4").colorInfo.colorWarnings.empty());
    EXPECT_EQ(f.store->production().production, "Typed");
    EXPECT_EQ(f.store->production().camera, "Sony ILME-FX3");
}
