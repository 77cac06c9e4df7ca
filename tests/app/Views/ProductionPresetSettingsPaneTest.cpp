// Production preset pane: the preset list's picker and actions, per-field edits of the active
// preset, the audio channel rule, narrowing by camera maker, and presets kept across a restart.
#include "SettingsViewHarness.h"

#include "Views/LocaleNumberField.h"
#include "Views/ProductionPresetMultiSelect.h"
#include "Views/ProductionPresetSettingsPane.h"
#include "Views/ToggleSwitch.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace kb;

namespace {

// Triggers the first menu item with this title, then lets pending work finish so callers can read
// the store at once. A menu item toggles: choosing "Sony" a second time removes it. A missing
// title records a failure but does not stop the calling test.
void choose(ProductionPresetMultiSelect* select, const QString& text) {
    for (QAction* action : select->dropDown()->actions())
        if (!action->isSeparator() && kbtest::shownTitle(action) == text) {
            action->trigger();
            kbtest::settle();
            // Returning here keeps a single call to a single toggle, and the action list is not
            // walked further after the trigger.
            return;
        }
    ADD_FAILURE() << "no menu item " << text.toStdString();
}

QStringList pickerTexts(const QComboBox* picker) {
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i)
        texts << picker->itemText(i);
    return texts;
}

// Builds the std::string lists that presets hold from literals. The braces select the vector's
// iterator-pair constructor, because the two pointers cannot convert to std::string elements. The
// texts must not be null.
std::vector<std::string> v(std::initializer_list<const char*> texts) {
    return {texts.begin(), texts.end()};
}

} // namespace

class ProductionPaneTest : public testing::Test {
protected:
    void SetUp() override { kbtest::prepareViews(); }
    // GoogleTest builds a new fixture for each test, so no test sees presets another one stored.
    // The member is constructed before SetUp() runs.
    kbtest::SettingsHarness h;
};

TEST_F(ProductionPaneTest, PresetActionsFollowTheListSize) {
    ProductionPresetSettingsPane pane(*h.store);
    pane.show();
    kbtest::settle();
    EXPECT_EQ(pane.addButton()->toolTip(), QStringLiteral("Add preset"));
    EXPECT_EQ(pane.duplicateButton()->toolTip(), QStringLiteral("Duplicate preset"));

    // Give the only preset some rules; the trash button then resets it.
    QTest::keyClicks(pane.nameField(), QStringLiteral(" Show"));
    QTest::mouseClick(pane.enabledSwitch(), Qt::LeftButton);
    kbtest::settle();
    // The expectations below hold for a list of exactly one preset, where the trash button resets
    // rather than deletes, so the test stops here if there are more.
    ASSERT_EQ(h.store->productionPresets().size(), 1u);
    EXPECT_EQ(pane.deleteButton()->toolTip(), QStringLiteral("Reset preset"));
    EXPECT_FALSE(pane.deleteButton()->property("destructive").toBool());
    // Kept to show that a reset puts the fields back to their defaults without replacing the
    // preset: the id, and with it the stored selection, must stay the same.
    const Uuid id = h.store->productionPreset().id;
    pane.deleteButton()->click();
    kbtest::settle();
    EXPECT_EQ(h.store->productionPresets().size(), 1u);
    EXPECT_EQ(h.store->productionPreset().id, id);
    EXPECT_EQ(h.store->productionPreset().name, "Production preset");
    EXPECT_FALSE(h.store->productionPreset().isEnabled);
    EXPECT_EQ(pane.nameField()->text(), QStringLiteral("Production preset"));
    EXPECT_FALSE(pane.enabledSwitch()->isChecked());

    // Add selects the new preset; with two the button deletes.
    pane.addButton()->click();
    kbtest::settle();
    EXPECT_EQ(pickerTexts(pane.presetPicker()), (QStringList{"Production preset", "Production preset 2"}));
    EXPECT_EQ(pane.presetPicker()->currentIndex(), 1);
    EXPECT_EQ(pane.nameField()->text(), QStringLiteral("Production preset 2"));
    EXPECT_EQ(pane.deleteButton()->toolTip(), QStringLiteral("Delete preset"));
    EXPECT_TRUE(pane.deleteButton()->property("destructive").toBool());

    // Duplicates the active preset, here the second, and selects the copy. The list now holds
    // three presets, which the two deletions at the end rely on.
    pane.duplicateButton()->click();
    kbtest::settle();
    EXPECT_EQ(pane.presetPicker()->currentText(), QStringLiteral("Production preset 2 Copy"));

    // Choosing in the picker makes that preset active.
    pane.presetPicker()->setCurrentIndex(0);
    // setCurrentIndex() moves the picker but does not emit activated, the signal that stands for a
    // user's choice, so the test sends it as well.
    emit pane.presetPicker()->activated(0);
    kbtest::settle();
    EXPECT_EQ(h.store->selectedProductionPresetID(), id);
    EXPECT_EQ(pane.nameField()->text(), QStringLiteral("Production preset"));

    // Two clicks with no settling between them take the list from three presets to two and then to
    // one. The button must act on the current list each time, and it turns back into a reset once
    // a single preset is left.
    pane.deleteButton()->click();
    pane.deleteButton()->click();
    kbtest::settle();
    EXPECT_EQ(h.store->productionPresets().size(), 1u);
    EXPECT_EQ(pane.deleteButton()->toolTip(), QStringLiteral("Reset preset"));
}

TEST_F(ProductionPaneTest, BlankNamesShowTheDefaultInThePickerOnly) {
    ProductionPreset blank;
    blank.name = "   \n";
    h.store->setProductionPresets({blank});
    h.store->setSelectedProductionPresetID(blank.id);
    ProductionPresetSettingsPane pane(*h.store);
    EXPECT_EQ(pickerTexts(pane.presetPicker()), (QStringList{"Production preset"}));
    // The edit field shows the stored name exactly, whitespace included; trimming it or filling in
    // the default there would alter the text the user is editing.
    EXPECT_EQ(pane.nameField()->text(), QStringLiteral("   \n"));
    blank.name = "  Night unit ";
    // displayName() trims the ends but keeps inner spaces: "  Night unit " becomes "Night unit".
    EXPECT_EQ(ProductionPresetSettingsPane::displayName(blank), QStringLiteral("Night unit"));
}

TEST_F(ProductionPaneTest, AudioChannelRuleIsClearedByZeroOrLess) {
    ProductionPresetSettingsPane pane(*h.store);
    pane.show();
    LocaleNumberField* field = pane.audioChannelsField();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("0"));
    field->setFocus();

    QTest::keyClicks(field, QStringLiteral("2"));
    kbtest::settle();
    EXPECT_EQ(h.store->productionPreset().requiredAudioChannels, std::optional<std::int64_t>(2));

    for (const char* typed : {"0", "-4"}) {
        SCOPED_TRACE(typed);
        // Starts each round from a rule of 2, so that an empty rule afterwards can only be the
        // effect of the typed text and not a leftover of the previous round.
        pane.setRequiredAudioChannels(2);
        kbtest::settle();
        // With the old text selected, the first key replaces it. Otherwise the keys would join the
        // digit already there and could make 20 out of a typed 0.
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(typed));
        kbtest::settle();
        // No rule is stored as an empty optional, not as the number 0, although the field then
        // reads "0". For "-4" the field also goes back to "0" instead of keeping the rejected
        // text.
        EXPECT_FALSE(h.store->productionPreset().requiredAudioChannels);
        EXPECT_EQ(field->text(), QStringLiteral("0"));
    }
}

TEST_F(ProductionPaneTest, ChoosingMakersNarrowsTheOtherListsAndKeepsCustomValues) {
    ProductionPreset preset;
    // One model of the maker chosen below, one of another maker and one the catalogue does not
    // know, so that each outcome of the narrowing is covered.
    preset.expectedCameraModels = v({"Sony VENICE", "Canon EOS C70", "Rig 7"});
    // "rec.709" is spelled unlike the catalogue's "Rec.709", to show that matching ignores case
    // and leaves the stored spelling alone.
    preset.expectedGamuts = v({"REDWideGamutRGB", "rec.709"});
    h.store->setProductionPresets({preset});
    h.store->setSelectedProductionPresetID(preset.id);
    ProductionPresetSettingsPane pane(*h.store);
    pane.show();
    EXPECT_EQ(pane.modelsSelect()->options().size(), 173);
    EXPECT_EQ(pane.makersSelect()->summaryText(), QStringLiteral("Any camera makers"));

    choose(pane.makersSelect(), QStringLiteral("Sony"));
    ProductionPreset now = h.store->productionPreset();
    EXPECT_EQ(now.expectedCameraManufacturers, v({"Sony"}));
    // "Canon EOS C70" goes because the catalogue knows it and does not list it for Sony. "Rig 7"
    // stays because the catalogue does not know it, so no maker can rule it out.
    EXPECT_EQ(now.expectedCameraModels, v({"Sony VENICE", "Rig 7"}));
    EXPECT_EQ(now.expectedGamuts, v({"rec.709"}));
    EXPECT_EQ(pane.gamutsSelect()->options(),
              (QStringList{"Rec.709", "Rec.2020", "Sony S-Gamut3", "Sony S-Gamut3.Cine"}));
    // The offered models shrink from 173 to Sony's 24. The custom "Rig 7" is not counted among the
    // options although it is still selected.
    EXPECT_EQ(pane.modelsSelect()->options().size(), 24);

    // Removing every maker drops nothing more and offers every value again.
    choose(pane.makersSelect(), QStringLiteral("Sony"));
    // Widening the makers does not undo the earlier narrowing: the Canon model was removed from
    // the preset itself and must be chosen again.
    now = h.store->productionPreset();
    EXPECT_TRUE(now.expectedCameraManufacturers.empty());
    EXPECT_EQ(now.expectedCameraModels, v({"Sony VENICE", "Rig 7"}));
    EXPECT_EQ(pane.modelsSelect()->options().size(), 173);

    // A stored maker in other letter case narrows like the catalogue's spelling and is checked.
    pane.setCameraManufacturers(v({"sony"}));
    kbtest::settle();
    EXPECT_EQ(pane.gamutsSelect()->options().size(), 4);
    EXPECT_TRUE(pane.makersSelect()->isSelected(QStringLiteral("Sony")));
    // "sony" is matched to the catalogue's "Sony" and so must not show up a second time as a
    // custom value.
    EXPECT_TRUE(pane.makersSelect()->customValues().isEmpty());
}

TEST_F(ProductionPaneTest, EveryEditIsStoredAndSurvivesARestart) {
    {
        // The inner block ends this pane before the restart, so the checks that follow read what
        // was stored and not what a live widget still shows.
        ProductionPresetSettingsPane pane(*h.store);
        pane.show();
        pane.addButton()->click();
        kbtest::settle();
        pane.nameField()->selectAll();
        QTest::keyClicks(pane.nameField(), QStringLiteral("Unit B"));
        QTest::mouseClick(pane.enabledSwitch(), Qt::LeftButton);
        QTest::mouseClick(pane.timecodeSwitch(), Qt::LeftButton);
        kbtest::settle();
        // The maker comes first, so the codec and gamma are picked from lists already narrowed to
        // RED. choose() reports a failure if narrowing has removed either of them.
        choose(pane.makersSelect(), QStringLiteral("RED"));
        choose(pane.codecsSelect(), QStringLiteral("REDCODE RAW"));
        choose(pane.gammasSelect(), QStringLiteral("RED Log3G10"));
        choose(pane.softwareSelect(), QStringLiteral("DaVinci Resolve"));
        pane.setRequiredAudioChannels(4);
        kbtest::settle();
    }
    // Taken before the restart, to compare with the selection the restarted store loads.
    const Uuid selected = h.store->selectedProductionPresetID();
    SettingsStore& restarted = h.restart();
    // Two presets are expected: the one the store began with and the one added above, which is the
    // active one.
    ASSERT_EQ(restarted.productionPresets().size(), 2u);
    EXPECT_EQ(restarted.selectedProductionPresetID(), selected);
    const ProductionPreset p = restarted.productionPreset();
    EXPECT_EQ(p.name, "Unit B");
    EXPECT_TRUE(p.isEnabled);
    EXPECT_TRUE(p.requiresTimecode);
    EXPECT_EQ(p.expectedCameraManufacturers, v({"RED"}));
    EXPECT_EQ(p.expectedCodecOrRawFormats, v({"REDCODE RAW"}));
    EXPECT_EQ(p.expectedGammas, v({"RED Log3G10"}));
    EXPECT_EQ(p.allowedEncoderSoftware, v({"DaVinci Resolve"}));
    EXPECT_EQ(p.requiredAudioChannels, std::optional<std::int64_t>(4));

    ProductionPresetSettingsPane pane(restarted);
    EXPECT_EQ(pane.nameField()->text(), QStringLiteral("Unit B"));
    EXPECT_EQ(pane.codecsSelect()->summaryText(), QStringLiteral("REDCODE RAW"));
    EXPECT_EQ(pane.audioChannelsField()->text(), QStringLiteral("4"));

    pane.resetButton()->click();
    kbtest::settle();
    EXPECT_EQ(h.store->productionPreset().name, "Production preset");
    // With two presets in the list the trash button would delete, but the reset button clears the
    // active preset in place and keeps its id, so the selection stays valid.
    EXPECT_EQ(h.store->productionPreset().id, selected);
    EXPECT_EQ(pane.audioChannelsField()->text(), QStringLiteral("0"));
}
