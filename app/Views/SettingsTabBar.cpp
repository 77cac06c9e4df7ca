// Settings tab bar.
#include "Views/SettingsTabBar.h"

#include "Views/FocusRing.h"
#include "Views/IconRegistry.h"
#include "Views/KeyboardList.h"
#include "Views/Theme.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace kb {

namespace {

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

SettingsTabBar::SettingsTabBar(QWidget* parent)
    : QWidget(parent), keys_(new KeyboardList(Qt::Horizontal, this)) {
    // One Tab stop at the tab shown; Left and Right go to the next tab and show it, as a tab bar does.
    keys_->setPressesOnMove(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 14, 0, 14);
    row->setSpacing(6);
    row->addStretch(1);
    for (const SettingsTab tab : allSettingsTabs) {
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("settingsTab.") + title(tab));
        button->setText(title(tab));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize({16, 16});
        button->setMinimumHeight(buttonHeight);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::TabFocus);
        ui::setTextStyle(button, ui::TextStyle::callout, QFont::DemiBold);
        connect(button, &QToolButton::clicked, this, [this, tab] {
            setSelection(tab);
            emit selectionChanged(tab);
        });
        buttons_[tab] = button;
        keys_->add(button);
        row->addWidget(button);
    }
    row->addStretch(1);
    restyle();
}

void SettingsTabBar::setSelection(SettingsTab tab) {
    selection_ = tab;
    keys_->setStop(buttons_.at(tab));
    restyle();
}

// The selected tab on a capsule of the accent fill, in the text colour for that fill; the others in
// the secondary colour on the window.
void SettingsTabBar::restyle() {
    const QPalette colours = palette();
    const QColor fill = ui::color(ui::ColorRole::accentFill, colours);
    const QColor onFill = ui::color(ui::ColorRole::onAccent, colours);
    const QColor secondary = ui::color(ui::ColorRole::secondary, colours);
    for (const auto& [tab, button] : buttons_) {
        const bool selected = tab == selection_;
        button->setChecked(selected);
        FocusRing::setProminent(button, selected);
        const QColor tint = selected ? onFill : secondary;
        IconRegistry::setSymbol(button, symbolName(tab), tint);
        const QString background = selected ? QStringLiteral("background-color: %1;").arg(rgba(fill))
                                            : QStringLiteral("background: transparent;");
        button->setStyleSheet(
            QStringLiteral(
                "QToolButton { color: %1; %2 border: none; border-radius: 8px; padding: 0px 14px; }")
                .arg(rgba(tint), background));
        // Never narrower than the title: a large font widens the bar, and with it the window.
        button->setMinimumWidth(button->sizeHint().width());
    }
}

} // namespace kb
