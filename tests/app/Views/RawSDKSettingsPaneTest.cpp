// RAW SDK pane: one row per provider with its extensions, the badge text and colour rules, and
// switches that edit the store's persisted set of switched-off providers.
#include "SettingsViewHarness.h"

#include "Services/Raw/RawMetadataProviderRegistry.h"
#include "Views/RawSDKSettingsPane.h"
#include "Views/SDKProviderSettingsRow.h"
#include "Views/SettingsSection.h"
#include "Views/ToggleSwitch.h"

#include <QTest>

using namespace kb;

namespace {

// Stands in for a real SDK: it hands back the values given to the constructor and probes nothing,
// so a test can set up each availability without an SDK installed. Extraction ignores the path and
// returns an empty result.
class FakeProvider : public RawMetadataProvider {
public:
    FakeProvider(std::string id, SDKAvailabilityStatus status, std::optional<std::string> version,
                 std::vector<std::string> extensions)
        : id_(std::move(id)), status_(status), version_(std::move(version)),
          extensions_(std::move(extensions)) {}
    std::string id() const override { return id_; }
    // Derived from the id, so "red" shows up as "red SDK" in the row checks.
    std::string displayName() const override { return id_ + " SDK"; }
    std::vector<std::string> supportedFileExtensions() const override { return extensions_; }
    std::vector<std::string> supportedUTTypes() const override { return {}; }
    SDKAvailabilityStatus availabilityStatus() const override { return status_; }
    std::optional<std::string> sdkVersion() const override { return version_; }
    RawSDKMetadata extractRawMetadata(const std::filesystem::path&) const override { return {}; }

private:
    std::string id_;
    SDKAvailabilityStatus status_;
    std::optional<std::string> version_;
    std::vector<std::string> extensions_;
};

// The order is part of the contract with the row test, which addresses rows by index: 0 is red, 2
// is xocn and 4 is crm. Only red has a version, and no provider reports disabledByUser, so a row
// that reads "Disabled" gets that from the user's switch.
RawMetadataProviderRegistry fakeRegistry() {
    using S = SDKAvailabilityStatus;
    return RawMetadataProviderRegistry(
        RawMetadataProviderList{
            std::make_shared<FakeProvider>("red", S::installed, "2.1",
                                           std::vector<std::string>{"r3d", "nev"}),
            std::make_shared<FakeProvider>("braw", S::installed, std::nullopt,
                                           std::vector<std::string>{"braw"}),
            std::make_shared<FakeProvider>("xocn", S::notInstalled, std::nullopt, std::vector<std::string>{}),
            std::make_shared<FakeProvider>("nraw", S::unsupportedPlatform, std::nullopt,
                                           std::vector<std::string>{}),
            std::make_shared<FakeProvider>("crm", S::failedToLoad, std::nullopt, std::vector<std::string>{}),
        },
        {});
}

} // namespace

class RawSDKPaneTest : public testing::Test {
protected:
    void SetUp() override { kbtest::prepareViews(); }
    kbtest::SettingsHarness h;
};

TEST_F(RawSDKPaneTest, StatusLabelFollowsTheUsersSwitchThenTheAvailability) {
    using S = SDKAvailabilityStatus;
    struct Case {
        S status;
        std::optional<std::string> version;
        // Puts the provider's id into the set of switched-off ids. This is separate from the
        // disabledByUser status, which must give the same label even with an empty set.
        bool switchedOff;
        const char* label;
        bool green;
    };
    // The third case shows which rule comes first: the provider is installed with version 2.1, yet
    // the user's switch wins and hides the version. Green needs both an installed status and a
    // switch that is on, so the first two cases alone have it.
    const Case cases[] = {
        {S::installed, "2.1", false, "Installed 2.1", true},
        {S::installed, std::nullopt, false, "Installed", true},
        {S::installed, "2.1", true, "Disabled", false},
        {S::notInstalled, std::nullopt, false, "Unavailable", false},
        {S::unsupportedPlatform, std::nullopt, false, "Unsupported", false},
        {S::failedToLoad, std::nullopt, false, "Load failed", false},
        {S::disabledByUser, std::nullopt, false, "Disabled", false},
    };
    const QColor green = ui::color(ui::ColorRole::green);
    const QColor secondary = ui::color(ui::ColorRole::secondary);
    for (const Case& c : cases) {
        // The id "p" must match the one in the set below, since that is how the pane recognizes a
        // switched-off provider.
        const SDKProviderDiagnostics d{"p", "P", c.version, c.status, {}, std::nullopt};
        const std::set<std::string> off =
            c.switchedOff ? std::set<std::string>{"p"} : std::set<std::string>{};
        SCOPED_TRACE(c.label);
        EXPECT_EQ(RawSDKSettingsPane::statusLabel(d, off), QString::fromLatin1(c.label));
        EXPECT_EQ(RawSDKSettingsPane::statusColor(d, off), c.green ? green : secondary);
    }
}

TEST_F(RawSDKPaneTest, RowsShowEveryProviderAndSwitchesEditThePersistedSet) {
    // The callback builds a new registry on every call, so nothing a switch does can be remembered
    // there. Changed rows must come from the store's set of ids.
    RawSDKSettingsPane pane(*h.store, [] { return fakeRegistry().diagnostics(); });
    pane.show();
    const auto& rows = pane.rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0]->name(), QStringLiteral("red SDK"));
    // Each extension gets a leading dot and they are joined with a comma and a space, in the
    // provider's order. A provider without extensions gives an empty text.
    EXPECT_EQ(rows[0]->extensions(), QStringLiteral(".r3d, .nev"));
    EXPECT_EQ(rows[2]->extensions(), QString());
    EXPECT_EQ(rows[0]->status(), QStringLiteral("Installed 2.1"));
    EXPECT_EQ(rows[2]->status(), QStringLiteral("Unavailable"));
    EXPECT_TRUE(rows[2]->enabledSwitch()->isChecked()); // not installed, yet switched on

    // Three switched off: all three show "Disabled" in the secondary colour.
    for (size_t i : {0u, 2u, 4u})
        QTest::mouseClick(rows[i]->enabledSwitch(), Qt::LeftButton);
    // The clicks went red, xocn, crm, but std::set keeps its ids sorted, so the order of switching
    // does not matter here.
    EXPECT_EQ(h.store->disabledSDKProviderIDs(), (std::set<std::string>{"crm", "red", "xocn"}));
    EXPECT_EQ(rows[0]->status(), QStringLiteral("Disabled"));
    EXPECT_EQ(rows[0]->statusColor(), ui::color(ui::ColorRole::secondary));
    EXPECT_FALSE(rows[0]->enabledSwitch()->isChecked());

    // On again: only that id leaves the set, and the installed status is back in green.
    QTest::mouseClick(rows[0]->enabledSwitch(), Qt::LeftButton);
    EXPECT_EQ(h.store->disabledSDKProviderIDs(), (std::set<std::string>{"crm", "xocn"}));
    EXPECT_EQ(rows[0]->status(), QStringLiteral("Installed 2.1"));
    EXPECT_EQ(rows[0]->statusColor(), ui::color(ui::ColorRole::green));

    // The choice survives a restart of the store, and a new pane shows it.
    SettingsStore& restarted = h.restart();
    EXPECT_EQ(restarted.disabledSDKProviderIDs(), (std::set<std::string>{"crm", "xocn"}));
    RawSDKSettingsPane again(restarted, [] { return fakeRegistry().diagnostics(); });
    // Row 0 was switched off and on again, row 2 stayed off. Checking both shows that the new pane
    // reads the final state of the set and not merely that a switch was once used.
    EXPECT_TRUE(again.rows()[0]->enabledSwitch()->isChecked());
    EXPECT_FALSE(again.rows()[2]->enabledSwitch()->isChecked());
}

TEST_F(RawSDKPaneTest, NoProvidersLeavesTheTitledCardAlone) {
    RawSDKSettingsPane pane(*h.store, [] { return std::vector<SDKProviderDiagnostics>{}; });
    // Checked before the pane is shown: the rows must be settled by the constructor.
    EXPECT_TRUE(pane.rows().empty());
    EXPECT_EQ(pane.section()->title(), QStringLiteral("RAW Metadata Providers"));
    pane.show();
    // The title must be the single visible text, so an empty provider list brings neither a row
    // nor a message of its own.
    EXPECT_EQ(kbtest::shownTexts(&pane), (QStringList{"RAW Metadata Providers"}));
}
