// A capability tile of the empty state.
#include "Views/EmptyStateCapability.h"

#include "Views/ElidedLabel.h"
#include "Views/IconRegistry.h"
#include "Views/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kb {

// Lays out one tile as a 20-point symbol column beside a text column that takes the rest of the
// width, title above detail. The three strings are also kept as members, so the accessors return
// what was passed in rather than what the labels draw.
EmptyStateCapability::EmptyStateCapability(const QString& systemImage, const QString& title,
                                           const QString& detail, QWidget* parent)
    : QWidget(parent), systemImage_(systemImage), title_(title), detail_(detail) {
    setObjectName(QStringLiteral("capability"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("capabilitySymbol"));
    icon->setFixedWidth(20);
    IconRegistry::setSymbol(icon, systemImage, 18, ui::color(ui::ColorRole::accent));
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* titleLabel = new QLabel(title, this);
    ui::setTextStyle(titleLabel, ui::TextStyle::callout, QFont::DemiBold);
    auto* detailLabel = new ElidedLabel(detail, this);
    detailLabel->setObjectName(QStringLiteral("capabilityDetail"));
    ui::setTextStyle(detailLabel, ui::TextStyle::caption);
    ui::setForeground(detailLabel, ui::color(ui::ColorRole::secondary));
    // More than one line makes the label report a height for its width, so the tile grows taller
    // when a narrow column wraps the detail.
    detailLabel->setMaxLines(2);
    // Ignored takes the text's own width out of the layout's sums, so a long detail wraps or is
    // cut within its share instead of widening the tile.
    detailLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(titleLabel);
    column->addWidget(detailLabel);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(column, 1);
}

} // namespace kb
