// The main window as drawn, on a 1920x1080 screen at scale 1 and at scale 2 (each in a child
// process of this program, since the scale is fixed when the application starts): at its default
// size, in the empty state, with a scanned card, the inspector and the report bar, and with the
// issue list, no child widget overlaps a sibling, none reaches out of its parent (so all lie
// inside the window), and the window's minimum fits the screen.
#include "ClipViewFixtures.h"
#include "SettingsViewHarness.h"

#include "Support/FeedUpdater.h"
#include "Views/ClipCellDelegate.h"
#include "Views/ClipTableView.h"
#include "Views/ContentView.h"
#include "Views/MainWindow.h"
#include "Views/SettingsTabBar.h"
#include "Views/SettingsView.h"
#include "Views/SettingsWindow.h"
#include "Views/SidebarView.h"
#include "Views/WindowState.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <fstream>

using namespace kb;
namespace fs = std::filesystem;

namespace {

constexpr const char* scaleVariable = "KB_LAYOUT_SCALE";

QString describe(const QWidget* widget) {
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        text += u'#' + widget->objectName();
    if (const QString shown = kbtest::textOf(widget); !shown.isEmpty())
        text += QStringLiteral(" \"") + shown.left(30) + u'"';
    return text;
}

// Content scrolled inside a scroll area's viewport may be larger than the viewport.
bool isScrolledContent(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    const auto* area = parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

// What is drawn wrongly: a shown widget out of its parent, or two shown siblings on each other.
QStringList layoutProblems(QWidget* window) {
    QStringList problems;
    QList<QWidget*> parents{window};
    for (QWidget* widget : window->findChildren<QWidget*>())
        parents << widget;
    for (QWidget* parent : parents) {
        if (!parent->isVisibleTo(window) && parent != window)
            continue;
        QList<QWidget*> shown;
        for (QObject* object : parent->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (!child || child->isWindow() || !child->isVisibleTo(window) || child->size().isEmpty())
                continue;
            if (!isScrolledContent(child) && !parent->rect().contains(child->geometry()))
                problems << describe(child) + QStringLiteral(" reaches out of ") + describe(parent);
            // Content that cannot scroll sideways fits the width it is shown in.
            const auto* area = isScrolledContent(child)
                                   ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget())
                                   : nullptr;
            if (area && area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
                child->width() > parent->width())
                problems << describe(child) + QStringLiteral(" is wider than ") + describe(area);
            shown << child;
        }
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j)
                if (shown[i]->geometry().intersects(shown[j]->geometry()))
                    problems << describe(shown[i]) + QStringLiteral(" overlaps ") + describe(shown[j]);
    }
    return problems;
}

// A session over a scanned card: clips with notes, one inspected, the report bar shown.
struct Session : kbtest::ClipSession {
    std::vector<ClipMetadata> clips;
    void scanCard(int count, int notesEach) {
        acceptSource();
        clips = listClips(count);
        for (ClipMetadata& clip : clips)
            store->updateClip(clip.id, [&](ClipMetadata& c) {
                for (int n = 0; n < notesEach; ++n)
                    c.warnings.push_back(
                        "Timecode track missing on this clip, the start was read from the file "
                        "name instead " +
                        std::to_string(n));
            });
        store->setProgressText(QStringLiteral("Discovered 2000 clips; enriched 1200 of 2000; preview ready: "
                                              "A001C001_230101_R1AB_a_very_long_clip_name.mov"));
        // The inspected clip's name is one long word: it breaks across the hero's lines.
        store->updateClip(clips.front().id, [](ClipMetadata& c) {
            c.fileName = "A001C001_230101_R1AB_a_very_long_clip_name.mov";
        });
        store->showDetails(clips.front().id);
    }
};

// Labels (other than the ones that elide on purpose) as wide as their text, and labels that wrap
// as tall as their lines.
QStringList cutLabels(QWidget* window) {
    QStringList cut;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // An eliding label's shown lines (QLabel's own text) each fit its width.
        if (qobject_cast<ElidedLabel*>(label) && label->isVisibleTo(window))
            for (const QString& line : label->text().split(u'\n'))
                if (label->fontMetrics().horizontalAdvance(line) > label->contentsRect().width() + 1)
                    cut << describe(label) + QStringLiteral(" runs past its edge with \"%1\"").arg(line);
        if (label->hasHeightForWidth() && label->isVisibleTo(window) &&
            label->height() < label->heightForWidth(label->width()))
            cut << describe(label) + QStringLiteral(" is %1 tall for %2")
                                         .arg(label->height())
                                         .arg(label->heightForWidth(label->width()));
        if (qobject_cast<ElidedLabel*>(label) || label->wordWrap() || label->text().isEmpty() ||
            !label->isVisibleTo(window) || label->textFormat() == Qt::RichText)
            continue;
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        if (label->contentsRect().width() < needed)
            cut << describe(label) +
                       QStringLiteral(" is %1 wide for %2").arg(label->contentsRect().width()).arg(needed);
    }
    return cut;
}

void checkWindow(MainWindow& window, const QString& state, const QString& scale) {
    SCOPED_TRACE(state.toStdString());
    kbtest::settle(10);
    const QStringList cut = cutLabels(&window);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
    const QStringList problems = layoutProblems(&window);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    kbtest::saveScreenshot(&window, QStringLiteral("main-window-scale%1-%2").arg(scale, state));
}

// The settings window at its default size with a large font: on every tab no label or titled control
// is narrower than its text, and nothing overlaps.
void checkSettingsWindow(const QString& run) {
    kbtest::SettingsWindowHarness h;
    SettingsWindow& settings = h.window;
    settings.present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    for (const SettingsTab tab : allSettingsTabs) {
        SCOPED_TRACE(title(tab).toStdString());
        QTest::mouseClick(settings.view()->tabBar()->button(tab), Qt::LeftButton);
        kbtest::settle(10);
        QStringList cut = cutLabels(&settings);
        for (QWidget* control : settings.findChildren<QWidget*>()) {
            const bool titled =
                (qobject_cast<QAbstractButton*>(control) && !kbtest::textOf(control).isEmpty()) ||
                qobject_cast<QComboBox*>(control);
            if (titled && control->isVisibleTo(&settings) && control->width() < control->sizeHint().width())
                cut << describe(control) + QStringLiteral(" is %1 wide for %2")
                                               .arg(control->width())
                                               .arg(control->sizeHint().width());
        }
        EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
        // The pane cannot scroll sideways: it fits the width it is shown in.
        const QScrollArea* area = settings.view()->scrollArea();
        EXPECT_LE(area->widget()->minimumSizeHint().width(), area->viewport()->width());
        const QStringList problems = layoutProblems(&settings);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        kbtest::saveScreenshot(&settings, QStringLiteral("settings-%1-%2").arg(run, title(tab)));
    }
}

} // namespace

TEST(MainWindowLayout, NothingOverlapsAtTheDefaultSizeAtScaleOneAndTwo) {
    const QByteArray scale = qgetenv(scaleVariable);
    if (scale.isEmpty()) {
        // The parent: one child per scale, on a full HD offscreen screen.
        kbtest::TempDir dir;
        const fs::path config = dir / "screen.json";
        std::ofstream(config) << R"({"screens":[{"name":"HD","x":0,"y":0,"width":1920,"height":1080,)"
                                 R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
        // Scale 1, scale 2, and scale 1 with the system font 1.5 times larger: this platform's and a
        // 12-point desktop font's.
        for (const char* run : {"1", "2", "1-large-font", "1-large-desktop-font"}) {
            const std::string factor(run, 1);
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(scaleVariable), QString::fromLatin1(run));
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromStdString(factor));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       QStringLiteral("offscreen:configfile=") + QString::fromStdString(config.string()));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=MainWindowLayout.NothingOverlaps*")});
            ASSERT_TRUE(child.waitForFinished(120'000));
            EXPECT_EQ(child.exitCode(), 0) << "scale " << run << ":\n" << child.readAll().toStdString();
        }
        return;
    }

    // The child: the screen as configured, the window at its default size.
    const int factor = scale.left(1).toInt();
    const bool largeFont = scale.contains("large");
    if (largeFont) {
        QFont large = QApplication::font();
        large.setPointSizeF((scale.contains("desktop") ? 12.0 : large.pointSizeF()) * 1.5);
        QApplication::setFont(large);
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize available = screen->availableGeometry().size();
    ASSERT_EQ(screen->geometry().size(), QSize(1920, 1080) / factor);
    Session session;
    kbtest::QuietUpdater updater;
    MainWindow window(*session.store, *session.settings, updater, {});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_LE(window.minimumWidth(), available.width());
    EXPECT_LE(window.minimumHeight(), available.height());
    EXPECT_LE(window.width(), available.width());
    EXPECT_LE(window.height(), available.height());
    if (scale == "1")
        EXPECT_EQ(window.size(), QSize(MainWindow::minimumWindowWidth, MainWindow::minimumWindowHeight));

    const QString run = QString::fromLatin1(scale);
    checkWindow(window, QStringLiteral("empty"), run);
    session.scanCard(6, 4);
    checkWindow(window, QStringLiteral("scanned"), run);
    if (largeFont) {
        // The table's titles and rows are not cut either.
        auto* table = window.findChild<ClipTableView*>();
        ASSERT_TRUE(table);
        const QHeaderView* header = table->horizontalHeader();
        for (int column = 0; column < header->count(); ++column)
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
                << table->model()->headerData(column, Qt::Horizontal).toString().toStdString();
        EXPECT_GE(table->rowHeight(0), ClipCellDelegate::rowHeightFor(table->font()));
    }
    window.windowState().setSelectedSection(AppSection::issues);
    checkWindow(window, QStringLiteral("issues"), run);
    if (largeFont)
        checkSettingsWindow(run);
}
