// The provider interface's defaults and the registry's filtering and diagnostics.
#include "Services/Raw/RawMetadataProviderRegistry.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace kb;

namespace {

// Gives only what the interface requires; counts availability questions.
class BareProvider : public RawMetadataProvider {
public:
    // The status defaults to installed, so a provider built from an id and extensions alone counts
    // as available; a test that needs another state passes it as the third argument.
    BareProvider(std::string id, std::vector<std::string> extensions,
                 SDKAvailabilityStatus status = SDKAvailabilityStatus::installed)
        : id_(std::move(id)), extensions_(std::move(extensions)), status_(status) {}

    std::string id() const override { return id_; }
    std::vector<std::string> supportedFileExtensions() const override { return extensions_; }
    std::vector<std::string> supportedUTTypes() const override { return {}; }
    SDKAvailabilityStatus availabilityStatus() const override {
        ++availabilityAsked;
        return status_;
    }
    RawSDKMetadata extractRawMetadata(const std::filesystem::path&) const override {
        RawSDKMetadata m;
        m.providerID = id_;
        return m;
    }

    // Mutable because the const availabilityStatus() increments it, and public so that a test can
    // reset it before the call it wants to watch.
    mutable std::atomic<int> availabilityAsked{0};

private:
    std::string id_;
    std::vector<std::string> extensions_;
    SDKAvailabilityStatus status_;
};

// Keeps the order of the list, so comparing the result checks the order of the providers as well
// as which ones are present.
std::vector<std::string> idsOf(const RawMetadataProviderList& list) {
    std::vector<std::string> ids;
    for (const auto& p : list)
        ids.push_back(p->id());
    return ids;
}

} // namespace

TEST(RawMetadataProviderTest, DefaultsOfABareProvider) {
    const BareProvider p("vendor", {"r3d", "nev"}, SDKAvailabilityStatus::notInstalled);
    EXPECT_EQ(p.displayName(), "vendor");
    EXPECT_EQ(p.metadataSource(), MetadataSource::rawSDK);
    EXPECT_FALSE(p.sdkVersion());
    EXPECT_FALSE(p.isAvailable());
    EXPECT_TRUE(BareProvider("x", {"braw"}).isAvailable());

    const MetadataContext context;
    // Only the last extension of the file name counts, in either case. "/m/A001.R3D" matches
    // "r3d", while "/m/a.r3d.mov" ends in mov, "/m/r3d" has no extension, the dot in "/m.r3d/clip"
    // belongs to a folder and "/m/a." ends in an empty extension.
    const struct {
        const char* path;
        bool taken;
    } cases[] = {{"/m/A001.R3D", true},   {"/m/a.nev", true},     {"/m/r3d", false},
                 {"/m/a.r3d.mov", false}, {"/m.r3d/clip", false}, {"/m/a.", false}};
    for (const auto& c : cases)
        EXPECT_EQ(p.canHandle(c.path, context), c.taken) << c.path;

    // The id appears twice because the display name falls back to it, and the argument of
    // diagnostics() arrives as the last error.
    EXPECT_EQ(
        p.diagnostics("boom"),
        (SDKProviderDiagnostics{
            "vendor", "vendor", std::nullopt, SDKAvailabilityStatus::notInstalled, {"r3d", "nev"}, "boom"}));
}

TEST(RawMetadataProviderRegistryTest, DisabledIdsFilterExactlyAndShowAsDisabledUnasked) {
    auto first = std::make_shared<BareProvider>("brawkit", std::vector<std::string>{"braw"});
    auto second = std::make_shared<BareProvider>("r3dkit", std::vector<std::string>{"r3d"},
                                                 SDKAvailabilityStatus::failedToLoad);
    const RawMetadataProviderList list{first, second};

    const RawMetadataProviderRegistry none(list, {{}, {}});
    EXPECT_EQ(idsOf(none.activeProviders()), (std::vector<std::string>{"brawkit", "r3dkit"}));

    // An id must match in full: other capitals or a trailing space disable nothing, so both
    // providers stay active.
    for (const char* notAnId : {"BRAWKit", "BrawKit", "brawkit "}) {
        const RawMetadataProviderRegistry registry(list, {{notAnId}, {}});
        EXPECT_EQ(registry.activeProviders().size(), 2u) << notAnId;
    }

    const RawMetadataProviderRegistry registry(list, {{"brawkit"}, {}});
    // r3dkit stays active although its status is failedToLoad, because the filter goes by the
    // disabled ids and not by availability.
    EXPECT_EQ(idsOf(registry.activeProviders()), (std::vector<std::string>{"r3dkit"}));
    // Reset right before diagnostics(), so that the zero expected further down speaks for that
    // call alone and not for earlier ones.
    first->availabilityAsked = 0;
    const auto rows = registry.diagnostics();
    ASSERT_EQ(rows.size(), 2u);
    // A disabled provider keeps its row and its place. Its own status would be installed, so
    // disabledByUser can only come from the registry.
    EXPECT_EQ(rows[0], (SDKProviderDiagnostics{"brawkit",
                                               "brawkit",
                                               std::nullopt,
                                               SDKAvailabilityStatus::disabledByUser,
                                               {"braw"},
                                               std::nullopt}));
    EXPECT_EQ(first->availabilityAsked, 0);
    EXPECT_EQ(rows[1].status, SDKAvailabilityStatus::failedToLoad);
    EXPECT_FALSE(rows[1].lastError);
}

TEST(RawMetadataProviderRegistryTest, AnExplicitlyEmptyListStaysEmpty) {
    // The list type is spelled out to pass a real, empty provider list; the registry must take it
    // as given and not fill in providers of its own.
    const RawMetadataProviderRegistry registry(RawMetadataProviderList{}, {{}, {}});
    EXPECT_TRUE(registry.providers.empty());
    EXPECT_TRUE(registry.activeProviders().empty());
    EXPECT_TRUE(registry.diagnostics().empty());
}
