// A section of the inspector.
#include "Views/InspectorSection.h"

#include "Views/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kb {

// The row layout starts without a parent and is handed to the column layout at the end, which then
// owns it. Later rows go into that inner layout, so their spacing of 7 stays separate from the 8
// below the title.
InspectorSection::InspectorSection(const QString& title, QWidget* parent)
    : QWidget(parent), title_(new QLabel(title, this)), rows_(new QVBoxLayout) {
    setObjectName(QStringLiteral("inspectorSection"));
    title_->setObjectName(QStringLiteral("inspectorSectionTitle"));
    ui::setTextStyle(title_, ui::TextStyle::subheadline, QFont::DemiBold);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(7);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(title_);
    column->addLayout(rows_);
}

QString InspectorSection::title() const {
    return title_->text();
}

// The section becomes the row's parent and deletes it along with itself, so the caller must not.
// Rows appear in the order they are added, and `row` must not be null.
void InspectorSection::addRow(QWidget* row) {
    row->setParent(this);
    rows_->addWidget(row);
}

void InspectorSection::addLine(const QString& text) {
    auto* line = new QLabel(text, this);
    line->setObjectName(QStringLiteral("inspectorLine"));
    // Text wider than the inspector wraps onto further lines instead of widening the section.
    line->setWordWrap(true);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui::setTextStyle(line, ui::TextStyle::caption);
    ui::setForeground(line, ui::color(ui::ColorRole::secondary));
    rows_->addWidget(line);
}

} // namespace kb
