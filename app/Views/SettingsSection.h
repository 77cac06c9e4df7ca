// A titled card of a settings pane, holding the pane's rows or controls.
#pragma once

#include "Views/RoundedCard.h"

class QLabel;
class QVBoxLayout;

namespace kb {

class SettingsSection : public RoundedCard {
    Q_OBJECT

public:
    static constexpr int padding = 18;
    static constexpr int itemSpacing = 14;

    explicit SettingsSection(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    // Below the title, top to bottom, each item aligned to the left.
    QVBoxLayout* content() const { return content_; }
    void addWidget(QWidget* widget);

private:
    QLabel* title_;
    QVBoxLayout* content_;
};

} // namespace kb
