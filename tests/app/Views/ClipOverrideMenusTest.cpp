// The per-clip override menus: their items in order, the selection they act on, the LUT folder
// tree as nested submenus, and the disabled state with nothing selected.
#include "ClipViewFixtures.h"

#include "Views/ClipColorProfileMenu.h"
#include "Views/ClipDesqueezeMenu.h"
#include "Views/ClipLUTMenu.h"

#include <QAction>

using namespace kb;
using kbtest::ClipSession;

namespace {

// Tests the three override menus by flattening them to text, triggering their actions and reading
// the clips back from the store. The actions work on the store's current selection, so a test
// selects clips before it builds a menu and triggers an item. Enabled states are set when a menu
// is built and again when it is about to open. The desqueeze tests let the event loop settle
// before they read the result, whereas colour and LUT changes are read at once.
QStringList texts(const QMenu& menu) {
    QStringList all;
    for (const QAction* action : menu.actions())
        all << (action->isSeparator() ? QStringLiteral("--") : kbtest::shownTitle(action));
    return all;
}

// Searches one level only, so an item of a submenu needs that submenu passed in. A missing item is
// reported by name before null is returned, because callers use the result directly.
QAction* item(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (kbtest::shownTitle(action) == text)
            return action;
    ADD_FAILURE() << "no item " << text.toStdString();
    return nullptr;
}

// The submenu tree as text: "name[item, item, sub[...]]".
QString tree(const QMenu& menu) {
    // Submenus are written recursively. A separator has no text and leaves an empty entry, which
    // is why the expected strings contain ", ,".
    QStringList parts;
    for (const QAction* action : menu.actions())
        parts << (action->menu() ? tree(*action->menu()) : kbtest::shownTitle(action));
    return kbtest::shownText(menu.title()) + QLatin1Char('[') + parts.join(QStringLiteral(", ")) +
           QLatin1Char(']');
}

} // namespace

TEST(ClipOverrideMenus, ListEveryPresetByItsIdTextInOrder) {
    ClipSession s;
    ClipColorProfileMenu colour(*s.store, *s.settings);
    ClipDesqueezeMenu desqueeze(*s.store);
    EXPECT_EQ(kbtest::shownText(colour.title()), QStringLiteral("Set Color/Gamma"));
    EXPECT_EQ(texts(colour), (QStringList{"Sony S-Gamut3.Cine / S-Log3", "Blackmagic Film / Extended Video",
                                          "Rec.709", "ZORV Wide Gamut / Kurv3", "ZORV Wide Gamut 4 / Kurv4",
                                          "REDWideGamutRGB / Log3G10", "Canon Cinema Gamut / Log 3",
                                          "Panasonic V-Gamut / V-Log", "Unknown / Manual Check"}));
    EXPECT_EQ(kbtest::shownText(desqueeze.title()), QStringLiteral("Set Desqueeze"));
    EXPECT_EQ(texts(desqueeze), (QStringList{"None", "1.33x", "1.5x", "1.6x", "1.8x", "2.0x", "Custom..."}));
    // The items are plain commands; none carries a tick for the clip's present value.
    for (const QAction* action : colour.actions())
        EXPECT_FALSE(action->isCheckable());
}

TEST(ClipOverrideMenus, ItemsChangeEverySelectedClip) {
    ClipSession s;
    const auto clips = s.listClips(6);
    // Five of the six clips are selected; the last one shows that others are left alone.
    s.select(clips, {0, 1, 2, 3, 4});
    ClipDesqueezeMenu desqueeze(*s.store);
    item(desqueeze, QStringLiteral("1.5x"))->trigger();
    kbtest::settle();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.store->clips()[std::size_t(i)].desqueezeFactor, 1.5) << i;
    EXPECT_FALSE(s.store->clips()[5].desqueezeFactor);
    // None empties the optional factor instead of storing 1.
    item(desqueeze, QStringLiteral("None"))->trigger();
    kbtest::settle();
    for (const auto& clip : s.store->clips())
        EXPECT_FALSE(clip.desqueezeFactor);

    // "Custom..." asks once the menu has closed, with a comma read as a decimal point.
    s.prompt->answers = {QStringLiteral("1,25")};
    // The prompt must not open inside trigger(): no request exists until the event loop has run.
    item(desqueeze, QStringLiteral("Custom..."))->trigger();
    EXPECT_TRUE(s.prompt->requests.empty());
    kbtest::settle();
    ASSERT_EQ(s.prompt->requests.size(), 1u);
    EXPECT_EQ(s.store->clips()[4].desqueezeFactor, 1.25);

    // Built while the five clips are still selected, which is the count the progress text reports.
    ClipColorProfileMenu colour(*s.store, *s.settings);
    item(colour, QStringLiteral("Panasonic V-Gamut / V-Log"))->trigger();
    EXPECT_EQ(s.store->clips()[0].colorInfo.logFormat,
              colorInfo(ColorProfilePreset::panasonicVLog).logFormat);
    EXPECT_EQ(s.store->progressText(), QStringLiteral("Updated color profile for 5 clips"));
}

TEST(ClipOverrideMenus, LUTMenuNestsTheFolderTreeAndAppliesItsFiles) {
    ClipSession s;
    const auto folder = s.dir / "luts";
    // The names differ in case to show that sorting ignores it: "a look" comes before "B Look".
    // Three extensions are covered, and the Empty folder holds only a text file below it, so its
    // whole branch must be absent from the menu.
    kbtest::writeFile(folder / "B Look.cube", "x");
    kbtest::writeFile(folder / "a look.3dl", "x");
    kbtest::writeFile(folder / "Show" / "Day.lut", "x");
    kbtest::writeFile(folder / "Show" / "Night" / "Dark.cube", "x");
    kbtest::writeFile(folder / "Empty" / "Deeper" / "notes.txt", "x");
    const auto clips = s.listClips(2);
    s.select(clips, {1});

    ClipLUTMenu menu(*s.store, *s.settings);
    EXPECT_EQ(tree(menu), QStringLiteral("Set LUT[None, , No LUTs Found]")); // the middle one is the divider
    EXPECT_FALSE(item(menu, QStringLiteral("No LUTs Found"))->isEnabled());

    s.settings->rememberLUTFolder(QString::fromStdString(folder.string()));
    menu.rebuild();
    // Files come before folders at each level, and their extensions are dropped.
    EXPECT_EQ(tree(menu),
              QStringLiteral("Set LUT[None, , Custom LUTs[a look, B Look, Show[Day, Night[Dark]]]]"));

    // Index 2 is the folder tree, after None at 0 and the divider at 1.
    QMenu* custom = menu.actions().at(2)->menu();
    ASSERT_TRUE(custom);
    item(*custom, QStringLiteral("B Look"))->trigger();
    // The name is stored without the extension, the path in full.
    EXPECT_EQ(s.store->clips()[1].lutName, "B Look");
    EXPECT_EQ(s.store->clips()[1].lutPath, (folder / "B Look.cube").string());
    EXPECT_FALSE(s.store->clips()[0].lutPath);
    item(menu, QStringLiteral("None"))->trigger();
    EXPECT_FALSE(s.store->clips()[1].lutPath);
    EXPECT_EQ(s.store->progressText(), QStringLiteral("Reset LUT override"));
}

TEST(ClipOverrideMenus, NothingSelectedDisablesEveryItemButNoSubmenu) {
    ClipSession s;
    const auto folder = s.dir / "luts";
    kbtest::writeFile(folder / "Show" / "Day.cube", "x");
    // Remembered before the LUT menu is built, so that the check below has nested submenus to go
    // through.
    s.settings->rememberLUTFolder(QString::fromStdString(folder.string()));
    const auto clips = s.listClips(2);

    ClipColorProfileMenu colour(*s.store, *s.settings);
    ClipDesqueezeMenu desqueeze(*s.store);
    ClipLUTMenu lut(*s.store, *s.settings);
    // A std::function, since the lambda has to call itself by name. Submenu entries are expected
    // to stay enabled whatever the selection, so that their contents can still be looked through;
    // only the items inside follow the flag.
    std::function<void(const QMenu&, bool)> check = [&](const QMenu& menu, bool enabled) {
        for (const QAction* action : menu.actions()) {
            if (action->menu()) {
                EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
                check(*action->menu(), enabled);
            } else if (!action->isSeparator()) {
                EXPECT_EQ(action->isEnabled(), enabled) << action->text().toStdString();
            }
        }
    };
    for (QMenu* menu : std::initializer_list<QMenu*>{&colour, &desqueeze, &lut})
        check(*menu, false);

    // The items follow the selection each time the menu is about to open.
    s.select(clips, {0});
    for (QMenu* menu : std::initializer_list<QMenu*>{&colour, &desqueeze, &lut}) {
        // No menu is really opened here, so the signal is sent by hand to make the items read the
        // new selection.
        emit menu->aboutToShow();
        check(*menu, true);
    }
}
