// The production preset picker: entry titles, order, the selection both ways.
#include "ClipViewFixtures.h"

#include "Views/ProductionPresetScanPicker.h"

#include <QComboBox>

using namespace kb;
using kbtest::ClipSession;

TEST(ProductionPresetScanPicker, ListsPresetsInOrderAndWritesOnlyTheChoice) {
    ClipSession s;
    std::vector<ProductionPreset> presets(4);
    presets[0].name = "  Feature A \n";
    // A name of nothing but whitespace trims to empty, so its row must show the default title
    // instead.
    presets[1].name = " \t";
    presets[2].name = "Commercial";
    // Rows 2 and 3 share a title, so choosing row 3 proves that the picker goes by position and
    // id, not by text.
    presets[3].name = "Commercial";
    s.settings->setProductionPresets(presets);
    s.settings->setSelectedProductionPresetID(presets[2].id);
    ProductionPresetScanPicker picker(*s.settings);
    QComboBox* combo = picker.comboBox();
    QStringList titles;
    for (int i = 0; i < combo->count(); ++i)
        titles << combo->itemText(i);
    EXPECT_EQ(titles, (QStringList{"Feature A", "Production preset", "Commercial", "Commercial"}));
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(combo->width(), 190);
    EXPECT_EQ(picker.toolTip(), QStringLiteral("Production preset used for scan validation"));
    EXPECT_EQ(kbtest::symbolOf(kbtest::find(&picker, QStringLiteral("productionPresetSymbol"))),
              QStringLiteral("checklist.checked"));

    // QComboBox emits activated for a user's choice and not for a change made in code, so the test
    // emits it directly.
    emit combo->activated(3);
    EXPECT_EQ(s.settings->selectedProductionPresetID(), presets[3].id);
    // The whole list is compared, untrimmed names included: trimming is for the shown titles and
    // must not be written back.
    EXPECT_EQ(s.settings->productionPresets(), presets);

    // Changes made elsewhere (the settings window) show at once.
    s.settings->setSelectedProductionPresetID(presets[0].id);
    EXPECT_EQ(combo->currentIndex(), 0);
    presets.erase(presets.begin());
    s.settings->setProductionPresets(presets);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentIndex(), -1); // the selected preset is gone from the list
}
