// The compact production form: every keystroke and date step writes the scan store's production
// information, and the store's value shows when it changes elsewhere.
#include "ClipViewFixtures.h"

#include "Views/CompactProductionFormView.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QTest>

#include <chrono>

using namespace kb;
using kbtest::ClipSession;

TEST(CompactProductionFormView, EveryKeystrokeWritesTheProductionInformation) {
    ClipSession s;
    CompactProductionFormView form(*s.store);
    form.show();
    for (const char* name : {"Production", "Camera", "Location", "Operator / DP", "Notes"})
        ASSERT_TRUE(form.field(QString::fromLatin1(name))) << name;

    QLineEdit* camera = form.field(QStringLiteral("Camera"));
    camera->setFocus();
    QTest::keyClicks(camera, QStringLiteral("FX6"));
    EXPECT_EQ(s.store->production().camera, "FX6");
    QTest::keyClick(camera, Qt::Key_Backspace);
    EXPECT_EQ(s.store->production().camera, "FX");
    EXPECT_EQ(camera->cursorPosition(), 2);
    camera->selectAll();
    QTest::keyClick(camera, Qt::Key_Delete);
    EXPECT_EQ(s.store->production().camera, ""); // an empty text, not an absent value

    QTest::keyClicks(form.field(QStringLiteral("Operator / DP")), QStringLiteral("Ana"));
    QTest::keyClicks(form.field(QStringLiteral("Notes")), QStringLiteral("Day 1"));
    EXPECT_EQ(s.store->production().operatorName, "Ana");
    EXPECT_EQ(s.store->production().notes, "Day 1");

    // The shoot day edits the date and keeps the time of day.
    const TimePoint before = s.store->production().shootDay;
    const QDate day = form.shootDay()->date();
    form.shootDay()->setDate(day.addDays(1));
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::hours>(s.store->production().shootDay - before).count(),
              24);

    // The store's value shows when it changes elsewhere (a new folder clears it).
    ProductionInfo cleared;
    cleared.shootDay = before;
    s.store->setProduction(cleared);
    EXPECT_TRUE(form.field(QStringLiteral("Notes"))->text().isEmpty());
    EXPECT_EQ(form.shootDay()->date(), day);
}
