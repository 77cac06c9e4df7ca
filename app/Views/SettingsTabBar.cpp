// Settings tab bar.
#include "Views/SettingsTabBar.h"

#include "Views/IconRegistry.h"
#include "Views/Theme.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace kb {

namespace {

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

SettingsTabBar::SettingsTabBar(QWidget* parent) : QWidget(parent) {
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
        button->setFixedHeight(buttonHeight);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::TabFocus);
        ui::setTextStyle(button, ui::TextStyle::callout, QFont::DemiBold);
        connect(button, &QToolButton::clicked, this, [this, tab] {
            setSelection(tab);
            emit selectionChanged(tab);
        });
        buttons_[tab] = button;
        row->addWidget(button);
    }
    row->addStretch(1);
    restyle();
}

void SettingsTabBar::setSelection(SettingsTab tab) {
    selection_ = tab;
    restyle();
}

// The selected tab in the accent colour on a faint accent capsule, the others in the secondary colour.
void SettingsTabBar::restyle() {
    const QColor accent = ui::color(ui::ColorRole::accent);
    const QColor secondary = ui::color(ui::ColorRole::secondary);
    for (const auto& [tab, button] : buttons_) {
        const bool selected = tab == selection_;
        button->setChecked(selected);
        const QColor tint = selected ? accent : secondary;
        IconRegistry::setSymbol(button, symbolName(tab), tint);
        const QString background =
            selected ? QStringLiteral("background-color: %1; border: 1px solid %2;")
                           .arg(rgba(ui::withOpacity(accent, 0.12)), rgba(ui::withOpacity(accent, 0.35)))
                     : QStringLiteral("background: transparent; border: 1px solid transparent;");
        button->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; %2 border-radius: 8px; padding: 0px 14px; }")
                .arg(rgba(tint), background));
    }
}

} // namespace kb
