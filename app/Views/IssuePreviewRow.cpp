// The sidebar's issue line.
#include "Views/IssuePreviewRow.h"

#include "Views/ElidedLabel.h"
#include "Views/IconRegistry.h"
#include "Views/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kb {

// Lays out a fixed-width symbol beside a title and a smaller, dimmer detail below it. The symbol
// is chosen once, at construction, while setTexts() can replace both texts at any time, so one row
// can be reused for different issues.
IssuePreviewRow::IssuePreviewRow(const QString& symbolName, QWidget* parent)
    : QWidget(parent), title_(new ElidedLabel), detail_(new ElidedLabel) {
    setObjectName(QStringLiteral("issuePreviewRow"));
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("issueIcon"));
    // The column is 2 pixels wider than the 14-pixel symbol and keeps its width whatever the
    // symbol, so the texts of rows stacked above each other start at the same place.
    icon->setFixedWidth(16);
    IconRegistry::setSymbol(icon, symbolName, 14, ui::color(ui::ColorRole::secondary));
    title_->setObjectName(QStringLiteral("issueTitle"));
    detail_->setObjectName(QStringLiteral("issueDetail"));
    ui::setTextStyle(title_, ui::TextStyle::body);
    ui::setTextStyle(detail_, ui::TextStyle::caption2);
    ui::setForeground(detail_, ui::color(ui::ColorRole::secondary));
    detail_->setMaxLines(2);
    // Room for both lines whatever the row is given: a shorter row cuts them at top and bottom.
    detail_->setMinimumHeight(ui::textHeight(detail_->font(), 2) + 2);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    // The stretch gives the texts the remaining width; the icon keeps its own.
    layout->addLayout(texts, 1);
}

void IssuePreviewRow::setTexts(const QString& title, const QString& detail) {
    title_->setText(title);
    detail_->setText(detail);
}

QString IssuePreviewRow::title() const {
    return title_->text();
}

QString IssuePreviewRow::detail() const {
    return detail_->text();
}

} // namespace kb
