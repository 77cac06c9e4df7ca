// The scan session's per-clip override actions: which clips change, the status line, the custom
// desqueeze prompt, and overrides given to clips still being enriched.
#include "ScanSessionFixtures.h"

#include <gtest/gtest.h>

using namespace kb;
using kbtest::clipAt;

namespace {

// Gives a ScanStore three fixed clips, applies color profile, LUT and desqueeze overrides through
// it, and compares the resulting records and status text. Session keeps its own copy of the clips
// as the unchanged baseline and the source of identifiers, while clip(row) reads the store's
// current record. The scripted prompt is shared with the store, so a test can set answers and
// inspect requests after the store is built. Actions work on the current selection unless a set of
// identifiers is passed.
struct Session {
    std::shared_ptr<kbtest::ScriptedTextPrompt> prompt = std::make_shared<kbtest::ScriptedTextPrompt>();
    std::unique_ptr<SettingsStore> settings = kbtest::memorySettings();
    std::unique_ptr<ScanStore> store;
    std::vector<ClipMetadata> clips = {clipAt("/card/A.mov"), clipAt("/card/B.mov"), clipAt("/card/C.mov")};

    Session() {
        ScanStoreEnvironment env;
        env.textPrompt = prompt;
        store = std::make_unique<ScanStore>(std::move(env));
        store->clipModel()->setClips(clips);
    }
    const ClipMetadata& clip(int row) const { return store->clips()[std::size_t(row)]; }
};

} // namespace

TEST(ScanStoreOverrides, EmptySelectionDoesNothing) {
    Session s;
    // A known text first, so that an action writing its own status despite the empty selection
    // shows up below.
    s.store->setProgressText("Scan complete");
    s.store->applyColorProfilePreset(ColorProfilePreset::rec709, *s.settings);
    s.store->applyDesqueezePreset(DesqueezePreset::x150);
    s.store->applyDesqueezePreset(DesqueezePreset::custom);
    s.store->applyLUT(LUTMenuItem{"Show", "/luts/Show.cube"}, *s.settings);
    EXPECT_EQ(s.store->progressText(), "Scan complete");
    EXPECT_EQ(s.store->clips(), s.clips);
    EXPECT_TRUE(s.prompt->requests.empty());
}

TEST(ScanStoreOverrides, SelectedClipsChangeAndTheCountIsTheSelection) {
    Session s;
    // One identifier no longer matches a clip; it still counts in the status text.
    s.store->setSelectedClipIDs({s.clips[0].id, s.clips[2].id, Uuid::random()});
    s.store->applyDesqueezePreset(DesqueezePreset::x133);
    EXPECT_EQ(s.store->progressText(), "Updated desqueeze to 1.33x for 3 clips");
    EXPECT_EQ(s.clip(0).desqueezeFactor, 1.33);
    EXPECT_FALSE(s.clip(1).desqueezeFactor);
    EXPECT_EQ(s.clip(2).desqueezeFactor, 1.33);

    // The none preset clears the optional factor instead of storing 1.0.
    s.store->applyDesqueezePreset(DesqueezePreset::none);
    EXPECT_EQ(s.store->progressText(), "Updated desqueeze to None for 3 clips");
    EXPECT_FALSE(s.clip(0).desqueezeFactor);

    // An explicit set wins over the selection: row 1 is not selected, yet it alone changes and the
    // count drops to 1.
    s.store->applyColorProfilePreset(ColorProfilePreset::rec709, {s.clips[1].id}, *s.settings);
    EXPECT_EQ(s.store->progressText(), "Updated color profile for 1 clip");
    EXPECT_EQ(s.clip(1).status, ClipStatus::partiallyReadable);

    // Back to the selection, which the explicit call left as it was, so row 2 gets the LUT.
    s.store->applyLUT(LUTMenuItem{"Show", "/luts/Show.cube"}, *s.settings);
    EXPECT_EQ(s.store->progressText(), "Applied LUT Show");
    EXPECT_EQ(s.clip(2).lutPath, "/luts/Show.cube");
    s.store->applyLUT(std::nullopt, *s.settings);
    EXPECT_EQ(s.store->progressText(), "Reset LUT override");
    EXPECT_FALSE(s.clip(2).lutPath);
}

TEST(ScanStoreOverrides, CustomDesqueezePrompt) {
    Session s;
    s.store->setSelectedClipIDs({s.clips[0].id});
    // Used in order: a cancel, a factor with a decimal comma that is read as 1.25, and a text
    // whose trailing letter gets it refused.
    s.prompt->answers = {std::nullopt, QString("1,25"), QString("1.3x")};

    s.store->applyDesqueezePreset(DesqueezePreset::custom); // cancelled
    EXPECT_EQ(s.store->progressText(), "Idle");
    ASSERT_EQ(s.prompt->requests.size(), 1u);
    const TextPromptRequest& r = s.prompt->requests[0];
    EXPECT_EQ(r.message, "Custom Desqueeze");
    EXPECT_EQ(r.informativeText, "Enter a horizontal desqueeze factor, for example 1.25 or 1.33.");
    EXPECT_EQ(r.acceptTitle, "Apply");
    EXPECT_EQ(r.cancelTitle, "Cancel");
    EXPECT_EQ(r.placeholder, "1.33");

    // The selection is read again after the dialog.
    s.prompt->whileOpen = [&] { s.store->setSelectedClipIDs({s.clips[1].id, s.clips[2].id}); };
    // Row 0 is selected when the prompt opens, and rows 1 and 2 by the time it is answered, so row
    // 0 must stay without a factor.
    s.store->promptForCustomDesqueeze();
    EXPECT_EQ(s.store->progressText(), "Updated desqueeze to 1.25x for 2 clips");
    EXPECT_FALSE(s.clip(0).desqueezeFactor);
    EXPECT_EQ(s.clip(1).desqueezeFactor, 1.25);

    // A refused text changes only the status; the 1.25 from the previous answer stays.
    s.store->promptForCustomDesqueeze();
    EXPECT_EQ(s.store->progressText(), "Invalid desqueeze factor");
    EXPECT_EQ(s.clip(1).desqueezeFactor, 1.25);
}

TEST(ScanStoreOverrides, OverrideOfAPendingClipSurvivesItsEnrichedRecord) {
    Session s;
    ClipMetadata pending = clipAt("/card/D.mov", ClipStatus::pending);
    // The identifier is new to the model, so the clip is appended as row 3.
    s.store->clipModel()->replaceOrAppend(pending.id, pending);
    s.store->setSelectedClipIDs({pending.id, s.clips[0].id});
    s.store->applyLUT(LUTMenuItem{"Show", "/luts/Show.cube"}, *s.settings);
    s.store->applyDesqueezeFactor(2.0, {pending.id});

    // Copied from the local record, which never saw the overrides. The LUT and the factor found
    // below can therefore only come from the store putting them on the incoming record.
    ClipMetadata enriched = pending;
    enriched.status = ClipStatus::readable;
    enriched.codec = "ProRes";
    s.store->clipModel()->replaceOrAppend(pending.id, enriched);
    const ClipMetadata& now = s.clip(3);
    EXPECT_EQ(now.codec, "ProRes");
    EXPECT_EQ(now.lutName, "Show");
    EXPECT_EQ(now.colorInfo.appliedConversion, "LUT: Show");
    EXPECT_EQ(now.desqueezeFactor, 2.0);

    // Applied once: a later change of the record does not bring the old override back.
    s.store->applyLUT(std::nullopt, {pending.id}, *s.settings);
    // If the kept override were applied on each change, "Show" would return here.
    s.store->updateClip(pending.id, [](ClipMetadata& c) { c.codec = "H.264"; });
    EXPECT_FALSE(s.clip(3).lutName);
}
