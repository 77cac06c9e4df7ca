// Settings section card.
#include "Views/SettingsSection.h"

#include "Views/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kb {

// Builds a card with a headline above a nested vertical layout, content_, to which addWidget
// appends, so added items stay below the title in call order. The outer layout supplies the
// padding around both.
SettingsSection::SettingsSection(const QString& title, QWidget* parent)
    : RoundedCard(parent), title_(new QLabel(title)), content_(new QVBoxLayout) {
    setFill(ui::color(ui::ColorRole::material));
    setCornerRadius(ui::spacing::cornerRadius);
    setBorder(BorderStyle::solid, ui::withOpacity(ui::color(ui::ColorRole::separator), 0.6), 1.0);
    // Maximum makes the height hint an upper limit, so a pane's spare height does not stretch the
    // card.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(itemSpacing);
    title_->setObjectName(QStringLiteral("settingsSectionTitle"));
    ui::setTextStyle(title_, ui::TextStyle::headline);
    ui::setForeground(title_, ui::color(ui::ColorRole::primary));
    stack->addWidget(title_);
    // No margins here, or the items would be indented further than the title.
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(itemSpacing);
    stack->addLayout(content_);
}

QString SettingsSection::title() const {
    return title_->text();
}

void SettingsSection::addWidget(QWidget* widget) {
    content_->addWidget(widget);
}

} // namespace kb
