// The kit list and the default providers: order, ids, sources, disabled ids and the Panasonic
// provider's word rule.
#include "Services/Raw/DefaultRawMetadataProviders.h"
#include "Services/Raw/AppRawLibraryRegistry.h"
#include "Services/Raw/PanasonicRAWMetadataProvider.h"
#include "Services/Raw/RawFormatLibraryMetadataProvider.h"
#include "Services/Raw/RawMetadataProviderRegistry.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace kb;

namespace {

// Pins down the fixed set of RAW kits and the metadata providers built on them. Both factories get
// an environment in which no tool can be found, so ids, order, sources and disabled states can be
// checked on any machine. The list here gives the expected kit order, and the provider test
// expects the same ids in that order. The registries choose by path and disabled ids, while the
// Panasonic provider also weighs the clip's metadata context.
const std::vector<std::string> kitOrder{"brawkit",     "r3dkit",      "zorvrawkit",      "sonyrawkit",
                                        "canonrawkit", "nikonrawkit", "panasonicrawkit", "proresrawkit"};

// Kits that find no tool at all: nothing here depends on the machine's tools.
RawKitEnvironment bareEnvironment(const kbtest::TempDir& dir) {
    RawKitEnvironment env;
    env.resourcesFolder = dir / "Resources";
    env.findTool = [](std::string_view) { return std::optional<std::filesystem::path>(); };
    return env;
}

} // namespace

TEST(AppRawLibraryRegistryTest, EightKitsInFixedOrder) {
    kbtest::TempDir dir;
    const RawLibraryRegistry registry = AppRawLibraryRegistry::make({}, bareEnvironment(dir));
    std::vector<std::string> ids;
    for (const auto& kit : registry.libraries)
        ids.push_back(kit->id());
    EXPECT_EQ(ids, kitOrder);
    EXPECT_TRUE(registry.disabledLibraryIDs.empty());

    // None of these files is created: the choice rests on the path alone. Some kits claim an
    // extension, in either case, as with ".R3D". Shared containers need a telling word in the file
    // name, such as "xocn" in an .mxf or "vlog" and "proresraw" in a .mov.
    const struct {
        const char* file;
        const char* kit; // empty: no kit
    } claims[] = {{"A001.braw", "brawkit"},
                  {"A001.R3D", "r3dkit"},
                  {"A001.cvr", "zorvrawkit"},
                  {"A001_xocn.mxf", "sonyrawkit"},
                  {"A001.crm", "canonrawkit"},
                  {"A001.nev", "nikonrawkit"},
                  {"P100_vlog.mov", "panasonicrawkit"},
                  {"A_proresraw.mov", "proresrawkit"},
                  {"plain.txt", ""}};
    for (const auto& c : claims) {
        const auto kit = registry.library(dir / c.file);
        // The lookup may return null, which is turned into an empty id so that "no kit" compares
        // like the other rows.
        EXPECT_EQ(kit ? kit->id() : std::string(), c.kit) << c.file;
    }

    // Disabling a kit does not remove it: all eight stay listed, but the disabled one is no longer
    // offered for its files. An unknown id has no effect on the list.
    const RawLibraryRegistry withoutZorv =
        AppRawLibraryRegistry::make({"zorvrawkit", "no-such-kit"}, bareEnvironment(dir));
    EXPECT_EQ(withoutZorv.libraries.size(), 8u);
    EXPECT_FALSE(withoutZorv.library(dir / "A001.cvr"));
    const auto availability = withoutZorv.availability();
    // The user's choice is reported ahead of the missing tool; the kit left enabled reports
    // notInstalled in the same environment.
    EXPECT_EQ(availability.at("zorvrawkit"), RawLibraryAvailability::disabledByUser);
    EXPECT_EQ(availability.at("r3dkit"), RawLibraryAvailability::notInstalled);
}

TEST(DefaultRawMetadataProvidersTest, EightProvidersWithTheirSources) {
    kbtest::TempDir dir;
    const auto providers = DefaultRawMetadataProviders::make(bareEnvironment(dir));
    const std::vector<std::pair<std::string, MetadataSource>> expected{
        {"brawkit", MetadataSource::blackmagicBRAW},       {"r3dkit", MetadataSource::redR3D},
        {"zorvrawkit", MetadataSource::zorvMetadata},      {"sonyrawkit", MetadataSource::sonyXOCN},
        {"canonrawkit", MetadataSource::canonRAW},         {"nikonrawkit", MetadataSource::nikonNRAW},
        {"panasonicrawkit", MetadataSource::panasonicRAW}, {"proresrawkit", MetadataSource::proResRAW}};
    // Stops the test if the sizes differ, because the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(providers.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(providers[i]->id(), expected[i].first);
        EXPECT_EQ(providers[i]->metadataSource(), expected[i].second) << expected[i].first;
        // With no tool found there is nothing to ask for a version, so it has to be empty.
        EXPECT_FALSE(providers[i]->sdkVersion());
    }
    EXPECT_EQ(providers[0]->displayName(), "BRAWKit");
    EXPECT_EQ(providers[6]->displayName(), "Panasonic RAW / V-Log");
    // Checks the concrete type, since this slot needs the provider with its own word rule and not
    // just one with the right id.
    EXPECT_TRUE(dynamic_cast<const PanasonicRAWMetadataProvider*>(providers[6].get()));

    // The first set holds the disabled ids. Active providers shrink to seven and start with the
    // second kit, but diagnostics still has a row for all eight, so a disabled provider stays
    // visible with its reason.
    const RawMetadataProviderRegistry registry(providers, {{"brawkit"}, {}});
    const auto active = registry.activeProviders();
    ASSERT_EQ(active.size(), 7u);
    EXPECT_EQ(active.front()->id(), "r3dkit");
    const auto rows = registry.diagnostics();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].status, SDKAvailabilityStatus::disabledByUser);
    EXPECT_EQ(rows[1].status, SDKAvailabilityStatus::notInstalled);
    EXPECT_EQ(rows[7].providerID, "proresrawkit");

    // A registry made without a list holds the default list.
    EXPECT_EQ(RawMetadataProviderRegistry(std::nullopt, {{}, {}}).providers.size(), 8u);
}

TEST(DefaultRawMetadataProvidersTest, PanasonicProviderTakesPanasonicWordsOutsideFolderNames) {
    // The tool lookup finds nothing, so each claim below is decided by file name and context
    // alone.
    const PanasonicRAWMetadataProvider panasonic(
        [](std::string_view) { return std::optional<std::filesystem::path>(); });
    // Starts from an empty context and lets the caller set one field, so each case shows the
    // effect of a single clue.
    const auto context = [](auto change) {
        MetadataContext c;
        change(c);
        return c;
    };
    const MetadataContext none;
    const MetadataContext make =
        context([](MetadataContext& c) { c.detectedMake = std::string("Panasonic"); });
    // Both Panasonic words stand in folder names only. A backup folder must not turn the files
    // inside it into Panasonic clips.
    const MetadataContext folder =
        context([](MetadataContext& c) { c.filePath = "/media/Vlogs/LUMIX_backup/A001.MOV"; });
    const MetadataContext profile =
        context([](MetadataContext& c) { c.existingClip.recording.pictureProfile = std::string("V-Log"); });
    const MetadataContext values = context([](MetadataContext& c) {
        c.normalizedMetadata = NormalizedMetadata{{"mainencoder", "AVC-Intra 100"}};
    });
    // The make alone is not enough: it claims A001.MOV but not clip.avi, so the container has to
    // fit as well. The word in "vlog_test.mov" suffices with an empty context. The .mxf is taken
    // for its picture profile and the .mp4 for an encoder value in the normalized metadata.
    const struct {
        const char* file;
        const MetadataContext* context;
        bool taken;
    } cases[] = {
        {"A001.MOV", &none, false},  {"A001.MOV", &make, true},    {"vlog_test.mov", &none, true},
        {"clip.avi", &make, false},  {"A001.MOV", &folder, false}, {"A001.mxf", &profile, true},
        {"A001.mp4", &values, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(panasonic.canHandle(c.file, *c.context), c.taken) << c.file;
    // Claiming a file does not depend on the tool: the provider accepted clips above although it
    // is not installed.
    EXPECT_EQ(panasonic.availabilityStatus(), SDKAvailabilityStatus::notInstalled);
}
