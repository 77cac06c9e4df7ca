// The inspector hero: the still navigator, its bounds and its start-over for another clip, and the
// hero without stills.
#include "ClipViewFixtures.h"

#include "Views/ClipInspectorHero.h"
#include "Views/ClipStillImage.h"

#include <QToolButton>

using namespace kb;
using kbtest::ClipSession;

TEST(ClipInspectorHero, NavigatesTheStillsAndStartsOverForANewClip) {
    ClipSession s;
    ClipMetadata clip = kbtest::clipAt("/card/A.MOV");
    clip.thumbnailPaths = {s.still("1.jpg", Qt::red), s.still("2.jpg", Qt::green),
                           s.still("3.jpg", Qt::blue)};
    ClipInspectorHero hero;
    hero.resize(360, 400);
    hero.show();
    hero.setClip(clip);
    EXPECT_TRUE(kbtest::shown(hero.navigator()));
    EXPECT_EQ(hero.counterText(), QStringLiteral("1 / 3"));
    EXPECT_FALSE(hero.previousButton()->isEnabled());
    EXPECT_TRUE(hero.nextButton()->isEnabled());
    hero.nextButton()->click();
    hero.nextButton()->click();
    EXPECT_EQ(hero.counterText(), QStringLiteral("3 / 3"));
    EXPECT_FALSE(hero.nextButton()->isEnabled());
    EXPECT_TRUE(hero.stillImage()->loadKey().startsWith(QString::fromStdString(clip.thumbnailPaths[2])));

    // The same clip updated keeps its place; fewer stills show the last one, the counter the index.
    clip.thumbnailPaths.pop_back();
    hero.setClip(clip);
    EXPECT_EQ(hero.counterText(), QStringLiteral("3 / 2"));
    EXPECT_TRUE(hero.stillImage()->loadKey().startsWith(QString::fromStdString(clip.thumbnailPaths[1])));
    hero.previousButton()->click();
    EXPECT_EQ(hero.selectedStillIndex(), 1);

    ClipMetadata other = kbtest::clipAt("/card/B.MOV");
    other.thumbnailPaths = clip.thumbnailPaths;
    hero.setClip(other);
    EXPECT_EQ(hero.selectedStillIndex(), 0);
}

TEST(ClipInspectorHero, OneStillHasNoNavigatorAndNoStillShowsOnlyTheTexts) {
    ClipSession s;
    ClipMetadata clip = kbtest::clipAt("/card/A.MOV");
    clip.thumbnailPath = s.still("only.jpg", Qt::red);
    ClipInspectorHero hero;
    hero.show();
    hero.setClip(clip);
    EXPECT_TRUE(kbtest::shown(hero.stillImage()));
    EXPECT_FALSE(kbtest::shown(hero.navigator()));
    clip.thumbnailPath.reset();
    hero.setClip(clip);
    EXPECT_FALSE(kbtest::shown(hero.stillImage()));
    EXPECT_EQ(kbtest::shownTexts(&hero), (QStringList{"A.MOV", "/card/A.MOV"}));
}
