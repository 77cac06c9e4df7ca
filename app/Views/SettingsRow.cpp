// Settings row.
#include "Views/SettingsRow.h"

#include "Views/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace kb {

// Builds a settings line from a fixed-width label and a nested layout, content_, that receives the
// controls through addWidget or the two-argument constructor. Each row starts with the default
// label width; alignLabels then widens the labels across a whole pane, so it has to run after the
// rows are in place, and again if rows are added. controlArea makes a separate widget that can
// serve as a row's content.
SettingsRow::SettingsRow(const QString& title) : label_(new QLabel(title)), content_(new QHBoxLayout) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(labelGap);
    label_->setObjectName(QStringLiteral("settingsRowLabel"));
    label_->setFixedWidth(labelColumnWidth);
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui::setTextStyle(label_, ui::TextStyle::body, QFont::Medium);
    ui::setForeground(label_, ui::color(ui::ColorRole::secondary));
    row->addWidget(label_, 0, Qt::AlignVCenter);

    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(ui::spacing::controlGap);
    content_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addLayout(content_, 1);
}

SettingsRow::SettingsRow(const QString& title, QWidget* content) : SettingsRow(title) {
    addWidget(content);
}

void SettingsRow::alignLabels(QWidget* root) {
    const QList<SettingsRow*> rows = root->findChildren<SettingsRow*>();
    // Starting from the default makes it a floor: labels wanting 120 and 210 all get 210, while
    // 120 and 150 leave 170.
    int width = labelColumnWidth;
    for (const SettingsRow* row : rows)
        width = std::max(width, row->label_->sizeHint().width());
    for (SettingsRow* row : rows)
        row->label_->setFixedWidth(width);
}

namespace {

// Asks for its widest, and takes less down to what its items need.
class ControlArea : public QWidget {
public:
    QSize sizeHint() const override { return {maximumWidth(), QWidget::sizeHint().height()}; }
};

} // namespace

QWidget* SettingsRow::controlArea(std::initializer_list<QWidget*> items, int gap, bool trailingSpace) {
    auto* area = new ControlArea;
    auto* layout = new QHBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gap);
    for (QWidget* item : items)
        layout->addWidget(item);
    if (trailingSpace)
        layout->addStretch(1);
    // Measured once the items are in, since the cap depends on their minimum: items needing 500
    // raise it to 500, items needing 300 leave 420. ControlArea::sizeHint then reports this cap as
    // the preferred width.
    area->setMaximumWidth(std::max(controlColumnWidth, layout->minimumSize().width()));
    return area;
}

QString SettingsRow::title() const {
    return label_->text();
}

void SettingsRow::addWidget(QWidget* widget) {
    content_->addWidget(widget, 0, Qt::AlignVCenter);
}

} // namespace kb
