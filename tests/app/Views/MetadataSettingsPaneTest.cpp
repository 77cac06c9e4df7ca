// Metadata pane: the nine groups in their fixed order, one switch per field and target bound to
// the store's visibility, the reset to the defaults, and the choices surviving a restart.
#include "SettingsViewHarness.h"

#include "Views/MetadataSettingsGroup.h"
#include "Views/MetadataSettingsPane.h"
#include "Views/ToggleSwitch.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace kb;

namespace {

// Checks the pane against the settings store from both ends: clicks on its switches must show up
// in the stored visibility, and a pane built on a restarted store must show what was saved. A
// switch is addressed by a field and one of the three targets named here, and each target keeps
// its own set of hidden fields. The store holds what is hidden rather than what is shown, so empty
// settings mean that every switch is on.
constexpr auto details = MetadataDisplayTarget::detailSidebar;
constexpr auto visual = MetadataDisplayTarget::visualReports;
constexpr auto data = MetadataDisplayTarget::dataReports;

// Asks the pane for a switch for every field in the catalogue, so the result is the number of
// fields hidden for that target.
int switchesOff(const MetadataSettingsPane& pane, MetadataDisplayTarget target) {
    int off = 0;
    for (const MetadataDisplayField field : allMetadataDisplayFields())
        off += pane.switchFor(field, target)->isChecked() ? 0 : 1;
    return off;
}

} // namespace

class MetadataPaneTest : public testing::Test {
protected:
    void SetUp() override { kbtest::prepareViews(); }
    kbtest::SettingsHarness h;
};

TEST_F(MetadataPaneTest, GroupsComeInTheFixedOrderWithUpperCaseTitles) {
    EXPECT_EQ(MetadataSettingsPane::groupOrder(QStringLiteral("Camera")), 0);
    EXPECT_EQ(MetadataSettingsPane::groupOrder(QStringLiteral("Warnings")), 8);
    // The lookup is case-sensitive, and an unknown name gets 99, which lies beyond the last real
    // position, 8.
    EXPECT_EQ(MetadataSettingsPane::groupOrder(QStringLiteral("camera")), 99);

    MetadataSettingsPane pane(*h.store);
    QStringList titles, headings;
    size_t fields = 0;
    for (const MetadataSettingsGroup* group : pane.groups()) {
        titles << group->title();
        // The heading label is in upper case while title() keeps the normal spelling, so both are
        // collected.
        headings << kbtest::find<QLabel>(group, QStringLiteral("metadataGroupTitle"))->text();
        fields += group->fields().size();
    }
    EXPECT_EQ(titles, (QStringList{"Camera", "Lens / Exposure", "Video", "Timecode", "Color",
                                   "RAW / Sidecars", "Audio", "File", "Warnings"}));
    EXPECT_EQ(headings.front(), QStringLiteral("CAMERA"));
    EXPECT_EQ(headings.back(), QStringLiteral("WARNINGS"));
    // The sum over the groups must equal the catalogue's size; a field left out of its group would
    // make it fall short.
    EXPECT_EQ(fields, metadataDisplayFieldCount);
    // Within a group the catalogue order holds.
    EXPECT_EQ(pane.groups().front()->fields().front(), MetadataDisplayField::cameraMaker);
    EXPECT_EQ(kbtest::find<QLabel>(&pane, QStringLiteral("column.visualReports"))->text(),
              QStringLiteral("HTML/PDF"));
}

TEST_F(MetadataPaneTest, SwitchesEditOneTargetAndResetRestoresTheDefaults) {
    // Stored settings without an entry for any target: every switch is on.
    h.store->setMetadataVisibility({});
    MetadataSettingsPane pane(*h.store);
    pane.show();
    for (const auto target : allMetadataDisplayTargets)
        EXPECT_EQ(switchesOff(pane, target), 0);

    QTest::mouseClick(pane.switchFor(MetadataDisplayField::lensModel, visual), Qt::LeftButton);
    EXPECT_EQ(h.store->metadataVisibility().hiddenFieldIDsByTarget.at("visualReports"),
              (std::set<std::string>{"lensModel"}));
    // Hiding the field in one target must leave its switches for the other two alone.
    EXPECT_TRUE(pane.switchFor(MetadataDisplayField::lensModel, details)->isChecked());
    EXPECT_TRUE(pane.switchFor(MetadataDisplayField::lensModel, data)->isChecked());
    EXPECT_FALSE(pane.switchFor(MetadataDisplayField::lensModel, visual)->isChecked());

    QTest::mouseClick(pane.switchFor(MetadataDisplayField::filePath, data), Qt::LeftButton);
    // Both choices, made in different targets, have to be read back from what was saved.
    SettingsStore& restarted = h.restart();
    EXPECT_FALSE(restarted.metadataVisibility().isVisible(MetadataDisplayField::filePath, data));
    EXPECT_FALSE(restarted.metadataVisibility().isVisible(MetadataDisplayField::lensModel, visual));
    MetadataSettingsPane after(restarted);
    EXPECT_FALSE(after.switchFor(MetadataDisplayField::filePath, data)->isChecked());

    after.resetButton()->click();
    EXPECT_EQ(after.resetButton()->text(), QStringLiteral("Reset Metadata Visibility"));
    EXPECT_EQ(switchesOff(after, details), 0);
    EXPECT_EQ(switchesOff(after, data), 0);
    // The defaults are not the same as empty settings: they hide 29 fields in the visual reports
    // and none in the other two targets. The reset therefore takes this count from 1 up to 29, and
    // the one for data reports from 1 down to 0.
    EXPECT_EQ(switchesOff(after, visual), 29);
}
