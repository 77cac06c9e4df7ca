// The issue list: its sections and rows, the placeholder, clip notes (by click and by Return) and
// copying.
#include "ViewStores.h"

#include "Views/IssueListModel.h"
#include "Views/IssueListView.h"
#include "Views/IssueRowDelegate.h"

#include <QClipboard>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>

using namespace kb;
using Kind = IssueListModel::Kind;

namespace {

// Drives an issue list over a session store and checks the rows its model yields, what a click or
// a key on a row does to the store, and how a row is painted. The tests of the list build this
// fixture, whose view reads the store inherited from ViewStores; the base is constructed before
// the member, so the store exists when the view takes it. Each of them changes the session first
// and calls settle() before it reads rows. The last test needs no store: it paints a one-item
// model through the delegate directly.
struct IssueListFixture : kbtest::ViewStores {
    IssueListView view{*store};
    IssueListFixture() {
        view.resize(700, 500);
        view.show();
        settle();
    }
    // The qualifier matters: a plain settle() here would call this method again without end. The
    // refresh comes last, so the rows show what the settled session holds.
    void settle() {
        kbtest::settle();
        view.refreshNow();
    }
    // By value, so the rows a test holds stay as they were when the list refreshes later.
    std::vector<IssueListModel::Row> rows() { return view.model()->rows(); }
};

} // namespace

TEST(IssueList, EmptySessionShowsOnlyThePlaceholder) {
    IssueListFixture f;
    EXPECT_TRUE(f.view.isShowingPlaceholder());
    // The placeholder is no row of the model, and sections with nothing in them leave no heading
    // behind.
    EXPECT_EQ(f.view.model()->rowCount(), 0);
    EXPECT_EQ(f.view.windowTitle(), QStringLiteral("Issues & Notes"));
    EXPECT_TRUE(kbtest::shownTexts(&f.view).contains(QStringLiteral("No Errors or Notes")));
}

TEST(IssueList, SectionsFollowTheSessionInOrder) {
    IssueListFixture f;
    auto clean = f.clip("Clean.mov");
    // The empty string must not become a message: of the three texts given, the row shows two, the
    // first list's before the second's.
    auto noted = f.clip("Noted.mov", {"Timecode missing", ""}, {"Gamma assumed"});
    auto colourOnly = f.clip("Colour.mov", {}, {"Primaries unknown"});
    f.setClips({clean, noted, colourOnly});
    f.addError("/card/A.mov, /card/B.mov", "Could not open the files.");
    f.settle();

    const auto rows = f.rows();
    // Two headings, one error and two notes; Clean.mov has nothing to tell and gets no row. The
    // indexes below rely on this count, so a mismatch stops the test here.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].kind, Kind::header);
    EXPECT_EQ(rows[0].title, QStringLiteral("Errors"));
    EXPECT_EQ(rows[1].kind, Kind::error);
    // One error may name several files in one string: the title is what follows the last slash,
    // the subtitle the whole string.
    EXPECT_EQ(rows[1].title, QStringLiteral("B.mov"));
    EXPECT_EQ(rows[1].subtitle, QStringLiteral("/card/A.mov, /card/B.mov"));
    EXPECT_EQ(rows[1].messages, QStringList{QStringLiteral("Could not open the files.")});
    EXPECT_EQ(rows[1].symbol, QStringLiteral("xmark.octagon"));
    EXPECT_EQ(rows[2].title, QStringLiteral("Metadata Notes"));
    EXPECT_EQ(rows[3].title, QStringLiteral("Noted.mov"));
    EXPECT_EQ(rows[3].subtitle, QStringLiteral("/media/card/Noted.mov"));
    EXPECT_EQ(rows[3].messages,
              (QStringList{QStringLiteral("Timecode missing"), QStringLiteral("Gamma assumed")}));
    EXPECT_EQ(rows[3].symbol, QStringLiteral("info.circle"));
    EXPECT_EQ(rows[4].title, QStringLiteral("Colour.mov"));
    EXPECT_FALSE(f.view.isShowingPlaceholder());
}

TEST(IssueList, ExcludedProxiesRowCountsInWords) {
    for (int proxies : {1, 2}) {
        // A new session for each count, so the files of the first pass cannot add to the second.
        IssueListFixture f;
        std::vector<std::string> names{"A.mov"};
        const auto card = f.card(names);
        std::filesystem::create_directories(card / "Proxy");
        for (int i = 0; i < proxies; ++i)
            kbtest::writeFile(card / "Proxy" / ("P" + std::to_string(i) + ".mov"), "clip");
        f.scanToCompletion(card);
        f.settle();
        const auto rows = f.rows();
        // A heading and one counting row, whether one proxy or two were left out; A.mov adds none.
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].title, QStringLiteral("Excluded Proxies"));
        EXPECT_EQ(rows[1].title, proxies == 1 ? QStringLiteral("1 proxy file excluded")
                                              : QStringLiteral("2 proxy files excluded"));
        EXPECT_EQ(rows[1].subtitle, QString::fromStdString(card.string()));
        EXPECT_EQ(rows[1].messages.front(),
                  QStringLiteral(
                      "Folders and files named Proxy or Proxies are excluded from reports and clip totals."));
        // Excluded proxies alone, without an error or a note, are enough to put the placeholder
        // away.
        EXPECT_FALSE(f.view.isShowingPlaceholder());
    }
}

TEST(IssueList, ClickingANoteInspectsItsClipAndCopyTakesTheRowTexts) {
    IssueListFixture f;
    auto first = f.clip("First.mov");
    auto noted = f.clip("Noted.mov", {"Reel name from folder"});
    f.setClips({first, noted});
    f.addError("/card/Bad.mov", "Unreadable");
    f.settle();

    QListView* list = f.view.list();
    // Rows: 0 the Errors heading, 1 Bad.mov, 2 the Metadata Notes heading, 3 Noted.mov. First.mov
    // has no notes and so no row.
    const QModelIndex errorRow = f.view.model()->index(1);
    // An item view takes mouse events on its viewport, and visualRect() is in the viewport's
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(errorRow).center());
    EXPECT_TRUE(f.store->selectedClipIDs().empty());

    const QModelIndex noteRow = f.view.model()->index(3);
    ASSERT_EQ(noteRow.data().toString(), QStringLiteral("Noted.mov"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(noteRow).center());
    EXPECT_EQ(f.store->selectedClipIDs(), std::set<Uuid>{noted.id});
    EXPECT_EQ(f.store->inspectedClipID(), noted.id);
    EXPECT_TRUE(f.store->isInspectorVisible());

    list->setFocus();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("Noted.mov\n/media/card/Noted.mov\nReel name from folder"));

    // Return on the focused row opens it as a click does: an error nothing, a note its clip.
    f.store->setSelectedClipIDs({});
    // The click above left the inspector open; unless it is hidden again, the error row would seem
    // to have opened it.
    f.store->setInspectorVisible(false);
    // The error goes first, while nothing is selected; after the note's turn the inspector is
    // open.
    for (const auto& [row, opens] : {std::pair{errorRow, false}, std::pair{noteRow, true}}) {
        list->setCurrentIndex(row);
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(f.store->isInspectorVisible(), opens) << row.row();
        EXPECT_EQ(f.store->selectedClipIDs() == std::set<Uuid>{noted.id}, opens) << row.row();
    }
}

// A row's path line (the clip's path under its title) is drawn whole, the underscores' row of pixels
// included, in the row's own measured height, in every font that writes Latin (an emoji font, which has
// no letters, is no font a user reads paths in) and size; and a name with emoji, which a user's emoji
// font draws in the place of the application's, in every size of the application's font.
TEST(IssueList, RowDrawsItsPathWholeInEveryFontAndSize) {
    kbtest::prepareViews();
    QStandardItemModel model;
    auto* item = new QStandardItem;
    item->setData(int(Kind::error), IssueListModel::KindRole);
    model.appendRow(item);
    // Kept because expectWhole replaces the application's font on each call.
    const QFont application = QApplication::font();
    const QColor background = QApplication::palette().color(QPalette::Base);
    const auto expectWhole = [&](const QString& path, const QFont& font) {
        SCOPED_TRACE(kbtest::fontName(font) + ", " + path.toStdString());
        item->setData(path, IssueListModel::SubtitleRole);
        QApplication::setFont(font);     // the row's styles follow the application font
        const IssueRowDelegate delegate; // a new one: a delegate keeps the sizes it measured
        QStyleOptionViewItem option;
        // The height of 1 only stands in until the delegate's own hint replaces it; the width
        // stays 400.
        option.rect = QRect(0, 0, 400, 1);
        option.rect.setHeight(delegate.sizeHint(option, model.index(0, 0)).height());
        // Exactly as tall as the hint, so a hint that is too small cuts ink off and the comparison
        // below sees it missing.
        QImage row(option.rect.size(), QImage::Format_RGB32);
        row.fill(background);
        QPainter painter(&row);
        delegate.paint(&painter, option, model.index(0, 0));
        // Painting must end before the image's pixels are read.
        painter.end();
        const double whole = kbtest::wholeInk(path, ui::font(ui::TextStyle::caption),
                                              ui::color(ui::ColorRole::secondary), background);
        // Ink counts from x = 40 to the right edge (40 + 360 = 400). The factor leaves a tenth for
        // differences in drawing: if the path alone measures 1000, the row must show more than
        // 900.
        EXPECT_GT(kbtest::inkOf(row, QRect(40, 0, 360, row.height()), background), 0.9 * whole);
    };
    for (const QFont& font : kbtest::everyFontAndSize(QFontDatabase::Latin))
        expectWhole(QStringLiteral("____________"), font);
    // Steps of 0.5 are exact in binary, so 24 itself is reached: 37 sizes.
    for (double points = 6; points <= 24; points += 0.5) {
        QFont font = application;
        font.setPointSizeF(points);
        expectWhole(
            QString::fromUtf8("\U0001F3AC_A001_\U0001F600_\U0001F468\u200D\U0001F469\u200D\U0001F467"), font);
    }
    // The font belongs to the whole process; left at 24 points, it would change the layout in
    // tests that run after this one.
    QApplication::setFont(application);
}
