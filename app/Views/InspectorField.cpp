// A label and value row of the inspector.
#include "Views/InspectorField.h"

#include "Views/ElidedLabel.h"
#include "Views/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace kb {

// An empty value is replaced before the label is built, so the row does not keep the fact that it
// was empty.
InspectorField::InspectorField(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent), label_(new QLabel(label, this)),
      value_(new ElidedLabel(value.isEmpty() ? QStringLiteral("Unknown") : value, this)) {
    setObjectName(QStringLiteral("inspectorField"));
    label_->setObjectName(QStringLiteral("inspectorFieldLabel"));
    ui::setTextStyle(label_, ui::TextStyle::caption);
    ui::setForeground(label_, ui::color(ui::ColorRole::secondary));
    // The style must be set before this line because the size hint depends on the font. A hint of
    // 70 gives the usual 82, while a hint of 110 widens this row's column to 110.
    label_->setFixedWidth(std::max(82, label_->sizeHint().width())); // never cut by a large font
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    value_->setObjectName(QStringLiteral("inspectorFieldValue"));
    ui::setTextStyle(value_, ui::TextStyle::caption);
    value_->setMaxLines(4);
    value_->setElideMode(Qt::ElideMiddle);
    value_->setSelectable(true);
    // Ignoring the width hint keeps a long path from forcing the inspector wider; the stretch of 1
    // below gives the value whatever the label leaves.
    value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(label_, 0, Qt::AlignTop);
    row->addWidget(value_, 1, Qt::AlignTop);
}

QString InspectorField::label() const {
    return label_->text();
}

QString InspectorField::value() const {
    return value_->text();
}

} // namespace kb
