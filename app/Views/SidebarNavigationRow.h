// One section row at the top of the sidebar: the section's symbol, its title and a summary line;
// the selected row is drawn on the accent colour with white texts.
#pragma once

#include "Views/AppSection.h"

#include <QAbstractButton>

class QLabel;

namespace kb {

class ElidedLabel;

class SidebarNavigationRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarNavigationRow(AppSection section, QWidget* parent = nullptr);

    AppSection section() const { return section_; }
    void setDetail(const QString& detail);
    QString detail() const;
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColours();

    AppSection section_;
    bool selected_ = false;
    QLabel* icon_;
    QLabel* title_;
    ElidedLabel* detail_;
};

} // namespace kb
