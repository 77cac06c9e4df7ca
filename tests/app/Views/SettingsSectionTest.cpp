// Settings cards and rows: the title above the content, and the fixed right-aligned label column.
#include "ViewTestSupport.h"

#include "Views/SettingsRow.h"
#include "Views/SettingsSection.h"

#include <QLabel>
#include <QLineEdit>

using namespace kb;

class SettingsSectionTest : public testing::Test {
protected:
    void SetUp() override { kbtest::prepareViews(); }
};

TEST_F(SettingsSectionTest, LabelColumnStaysFixedAndRightAlignedWhateverTheLabel) {
    SettingsSection section(QStringLiteral("Scan"));
    auto* shortRow = new SettingsRow(QStringLiteral("DIT:"), new QLineEdit);
    auto* longRow =
        new SettingsRow(QStringLiteral("A very long label that does not fit its column:"), new QLineEdit);
    section.addWidget(shortRow);
    section.addWidget(longRow);
    section.resize(700, 200);
    section.show();
    kbtest::settle();

    EXPECT_EQ(section.title(), QStringLiteral("Scan"));
    for (SettingsRow* row : {shortRow, longRow}) {
        EXPECT_EQ(row->label()->width(), SettingsRow::labelColumnWidth);
        EXPECT_TRUE(row->label()->alignment() & Qt::AlignRight);
    }
    // The controls of both rows start at the same place, just after the column and its gap.
    const auto* first = shortRow->findChild<QLineEdit*>();
    const auto* second = longRow->findChild<QLineEdit*>();
    EXPECT_EQ(first->mapTo(&section, QPoint()).x(), second->mapTo(&section, QPoint()).x());
    EXPECT_EQ(first->x(), SettingsRow::labelColumnWidth + SettingsRow::labelGap);
    // The title sits inside the card's padding, above the rows.
    const QLabel* title = kbtest::find<QLabel>(&section, QStringLiteral("settingsSectionTitle"));
    EXPECT_EQ(title->x(), SettingsSection::padding);
    EXPECT_LT(title->y(), shortRow->y());
}
