// The sidebar's metric line.
#include "Views/SidebarMetricRow.h"

#include "Views/IconRegistry.h"
#include "Views/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kb {

// Lays out an icon, a title and a value on one line, with the icon, title and object name fixed at
// construction and the value left empty until setValue() is called. The labels themselves hold the
// texts, so the getters read from them.
SidebarMetricRow::SidebarMetricRow(const QString& title, const QString& symbolName, QWidget* parent)
    : QWidget(parent), title_(new QLabel(title)), value_(new QLabel) {
    setObjectName(QStringLiteral("metric.") + title);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("metricIcon"));
    icon->setFixedWidth(16);
    IconRegistry::setSymbol(icon, symbolName, 14, ui::color(ui::ColorRole::secondary));
    value_->setObjectName(QStringLiteral("metricValue"));
    for (QLabel* label : {title_, value_})
        ui::setTextStyle(label, ui::TextStyle::caption);
    ui::setForeground(value_, ui::color(ui::ColorRole::secondary));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(icon);
    layout->addWidget(title_);
    // The stretch takes all the spare width, which keeps the title by the icon and the value at
    // the far edge.
    layout->addStretch(1);
    layout->addWidget(value_);
}

void SidebarMetricRow::setValue(const QString& value) {
    // An unchanged value leaves the label untouched, so callers may set it on every refresh.
    if (value_->text() != value)
        value_->setText(value);
}

QString SidebarMetricRow::value() const {
    return value_->text();
}

QString SidebarMetricRow::title() const {
    return title_->text();
}

} // namespace kb
