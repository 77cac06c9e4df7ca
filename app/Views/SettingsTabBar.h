// The row of tab buttons at the top of the settings window: one Tab stop, at the tab shown, whose
// buttons Left and Right walk and press, as a tab bar's.
#pragma once

#include "Views/SettingsTab.h"

#include <QWidget>

#include <map>

class QToolButton;

namespace kb {

class KeyboardList;

class SettingsTabBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int buttonHeight = 36;

    explicit SettingsTabBar(QWidget* parent = nullptr);

    SettingsTab selection() const { return selection_; }
    // Highlights the tab's button; sends nothing.
    void setSelection(SettingsTab tab);
    QToolButton* button(SettingsTab tab) const { return buttons_.at(tab); }

signals:
    // A tab button was pressed.
    void selectionChanged(kb::SettingsTab tab);

private:
    void restyle();

    SettingsTab selection_ = SettingsTab::general;
    std::map<SettingsTab, QToolButton*> buttons_;
    KeyboardList* keys_;
};

} // namespace kb
