// Settings window content.
#include "Views/SettingsView.h"

#include "Stores/SDKProviderStatus.h"
#include "Stores/SettingsStore.h"
#include "Views/GeneralSettingsPane.h"
#include "Views/ImageOpenPanel.h"
#include "Views/MetadataSettingsPane.h"
#include "Views/ProductionPresetSettingsPane.h"
#include "Views/RawSDKSettingsPane.h"
#include "Views/ReportSettingsPane.h"
#include "Views/SettingsRow.h"
#include "Views/SettingsTabBar.h"
#include "Views/SoftwareUpdateSettingsView.h"
#include "Views/WindowPlacement.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kb {

SettingsView::SettingsView(SettingsStore& settings, Updater& updater, SettingsWindowEnvironment environment,
                           QWidget* parent)
    : QWidget(parent), settings_(settings), updater_(updater), env_(std::move(environment)),
      tabBar_(new SettingsTabBar), scroll_(new QScrollArea), column_(new QWidget) {
    if (!env_.imagePanel)
        env_.imagePanel = std::make_shared<FileDialogImageOpenPanel>();
    if (!env_.beep)
        env_.beep = [] { QApplication::beep(); };
    if (!env_.providerDiagnostics)
        env_.providerDiagnostics = [] { return SDKProviderStatus::defaultProviders(); };

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(tabBar_);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    stack->addWidget(divider);

    // The pane column: padded, at most paneMaximumWidth wide, centred in the full width.
    auto* canvas = new QWidget;
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch(0);
    column_->setObjectName(QStringLiteral("settingsPaneColumn"));
    column_->setMaximumWidth(paneMaximumWidth);
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* padded = new QVBoxLayout(column_);
    padded->setContentsMargins(paneHorizontalPadding, paneVerticalPadding, paneHorizontalPadding,
                               paneVerticalPadding);
    centring->addWidget(column_, 1);
    centring->addStretch(0);
    scroll_->setWidget(canvas);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Not a stop of its own: Tab goes through the pane's controls, and the area scrolls to each.
    scroll_->setFocusPolicy(Qt::NoFocus);
    // Sideways only on a screen narrower than the pane's narrowest: it is cut nowhere.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    stack->addWidget(scroll_, 1);

    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    connect(tabBar_, &SettingsTabBar::selectionChanged, this, &SettingsView::setSelectedTab);
    setSelectedTab(SettingsTab::general);

    // The tab keys of every Linux tabbed window, wherever the focus is: a focused pop-up list would
    // take Ctrl+Page Down as a step to its next item.
    const struct {
        QList<QKeySequence> keys;
        int steps;
    } turns[] = {{{QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1},
                 {{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
                  -1}};
    for (const auto& turn : turns) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(turn.keys);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, steps = turn.steps] { turnTab(steps); });
    }
}

void SettingsView::turnTab(int steps) {
    const auto count = std::ssize(allSettingsTabs);
    const auto at = std::ranges::find(allSettingsTabs, selectedTab_) - allSettingsTabs.begin();
    setSelectedTab(allSettingsTabs[std::size_t(((at + steps) % count + count) % count)]);
    // The pane the focus was in is gone; the tab shown has it, and Tab goes on into its pane.
    tabBar_->button(selectedTab_)->setFocus(Qt::ShortcutFocusReason);
}

void SettingsView::setSelectedTab(SettingsTab tab) {
    selectedTab_ = tab;
    tabBar_->setSelection(tab);
    // Panes are built afresh on every showing; the tab bar, not the pane, asks for the change,
    // so the old pane is not on the stack here.
    delete pane_;
    pane_ = makePane(tab);
    pane_->setObjectName(QStringLiteral("settingsPane.") + title(tab));
    SettingsRow::alignLabels(pane_);
    column_->layout()->addWidget(pane_);
    scroll_->verticalScrollBar()->setValue(0);
    // The area scrolls up and down: it is never narrower than the pane needs, with a place for the
    // scroll bar. A large font widens the pane, and with it the view and the window, as far as the
    // screen has room; the height the screen lacks is scrolled.
    pane_->show(); // a layout counts only shown widgets; this one would show at the next turn
    const QSize room = roomOnScreen(this);
    const int needed =
        std::max(column_->minimumSizeHint().width() + scroll_->verticalScrollBar()->sizeHint().width(),
                 tabBar_->minimumSizeHint().width());
    scroll_->setMinimumWidth(std::min(needed, room.width()));
    setMinimumSize(QSize(std::max(minimumViewWidth, needed), minimumViewHeight).boundedTo(room));
}

QWidget* SettingsView::makePane(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general:
        return new GeneralSettingsPane(settings_, new SoftwareUpdateSettingsView(updater_));
    case SettingsTab::report:
        return new ReportSettingsPane(settings_, env_.imagePanel, env_.beep);
    case SettingsTab::metadata:
        return new MetadataSettingsPane(settings_);
    case SettingsTab::production:
        return new ProductionPresetSettingsPane(settings_);
    case SettingsTab::rawSDK:
        return new RawSDKSettingsPane(settings_, env_.providerDiagnostics);
    }
    return new QWidget;
}

} // namespace kb
