// The preset multi-select: its summary label, the menu's items with check marks, custom values
// and "Clear Selection", and the one whole-list write per change.
#include "ViewTestSupport.h"

#include "Views/ProductionPresetMultiSelect.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

using namespace kb;

namespace {

// The menu's item texts; a separator is "-", a section title is "[title]", a checked item ends in " ✓".
QStringList menuLayout(QMenu* menu) {
    QStringList layout;
    // Flattens the menu so that a test can compare its items, order and check marks in one list. A
    // section title is also a separator action, one with text, so the text decides between "-" and
    // "[Custom values]".
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            layout << (action->text().isEmpty() ? QStringLiteral("-")
                                                : QStringLiteral("[%1]").arg(action->text()));
        else
            layout << kbtest::shownTitle(action) + (kbtest::symbolOf(action) == QStringLiteral("checkmark")
                                                        ? QStringLiteral(" ✓")
                                                        : QString());
    }
    return layout;
}

// Separators are skipped so that a section title can't be mistaken for an item with the same text.
QAction* item(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && kbtest::shownTitle(action) == text)
            return action;
    ADD_FAILURE() << "no menu item " << text.toStdString();
    return nullptr;
}

} // namespace

class MultiSelectTest : public testing::Test {
protected:
    void SetUp() override { kbtest::prepareViews(); }
};

// None gives "Any" with the title in lower case, one or two are named in selection order, and from
// three on only the number is shown.
TEST_F(MultiSelectTest, SummaryTextNamesTheSelectionOrCountsIt) {
    const QString title = QStringLiteral("Camera makers");
    EXPECT_EQ(ProductionPresetMultiSelect::summaryText(title, {}), QStringLiteral("Any camera makers"));
    EXPECT_EQ(ProductionPresetMultiSelect::summaryText(title, {"Sony"}), QStringLiteral("Sony"));
    EXPECT_EQ(ProductionPresetMultiSelect::summaryText(title, {"Sony", "RED"}), QStringLiteral("Sony, RED"));
    EXPECT_EQ(ProductionPresetMultiSelect::summaryText(title, {"Sony", "RED", "DJI"}),
              QStringLiteral("3 selected"));
}

TEST_F(MultiSelectTest, EmptySelectionShowsOnlyTheOptions) {
    ProductionPresetMultiSelect select(QStringLiteral("Gamma"));
    select.setOptions({"HLG", "Rec.709"});
    // With nothing selected there is nothing to clear, so "Clear Selection" and its separator are
    // left out.
    EXPECT_EQ(menuLayout(select.dropDown()), (QStringList{"HLG", "Rec.709"}));
    EXPECT_EQ(select.toolTip(), QStringLiteral("Gamma"));
    EXPECT_EQ(select.width(), 420);
}

TEST_F(MultiSelectTest, ChoosingItemsTogglesThemIgnoringCaseAndWritesTheWholeListOnce) {
    ProductionPresetMultiSelect select(QStringLiteral("Camera makers"));
    select.setOptions({"RED", "Sony", "DJI"});
    select.setSelection({"sony", "My Rig"});
    // Created after the initial selection is set, so it counts only the edits made through the
    // menu.
    QSignalSpy edits(&select, &ProductionPresetMultiSelect::selectionEdited);

    // The differently spelled entry counts as the option; only the unknown entry is custom.
    EXPECT_EQ(menuLayout(select.dropDown()), (QStringList{"Clear Selection", "-", "RED", "Sony ✓", "DJI", "-",
                                                          "[Custom values]", "My Rig ✓"}));

    // A new choice goes to the end of the list, and the existing entries keep their order and
    // their spelling: "sony" stays as it was given. The menu is asked for again before each choice
    // because its items depend on the selection.
    item(select.dropDown(), QStringLiteral("RED"))->trigger();
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits.last().at(0).toStringList(), (QStringList{"sony", "My Rig", "RED"}));
    EXPECT_EQ(select.summaryText(), QStringLiteral("3 selected"));

    // The item is called "Sony" but the stored entry is "sony", so the removal must ignore case;
    // otherwise a second spelling would be added.
    item(select.dropDown(), QStringLiteral("Sony"))->trigger(); // removes "sony"
    EXPECT_EQ(edits.last().at(0).toStringList(), (QStringList{"My Rig", "RED"}));
    EXPECT_EQ(select.summaryText(), QStringLiteral("My Rig, RED"));

    item(select.dropDown(), QStringLiteral("My Rig"))->trigger(); // a custom value is removed
    EXPECT_EQ(edits.last().at(0).toStringList(), (QStringList{"RED"}));

    item(select.dropDown(), QStringLiteral("Clear Selection"))->trigger();
    // Four choices, four edits: clearing reports one empty list rather than one edit for each
    // entry removed.
    EXPECT_EQ(edits.size(), 4);
    EXPECT_TRUE(edits.last().at(0).toStringList().isEmpty());
    EXPECT_EQ(select.summaryText(), QStringLiteral("Any camera makers"));
}

TEST_F(MultiSelectTest, RemoveDropsEveryEntryEqualIgnoringCase) {
    ProductionPresetMultiSelect select(QStringLiteral("Gamut"));
    // Two spellings of one value can stand side by side in a given selection; the removal, in a
    // third spelling, must take both and leave "X".
    select.setSelection({"Rec.709", "X", "REC.709"});
    select.remove(QStringLiteral("rec.709"));
    EXPECT_EQ(select.selection(), (QStringList{"X"}));
}
