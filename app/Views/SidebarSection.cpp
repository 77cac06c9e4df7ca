// The sidebar's titled panel.
#include "Views/SidebarSection.h"

#include "Views/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kb {

// Stacks an optional header over an inner column that starts empty and is filled by the owner
// through content(). The header's text is fixed at construction.
SidebarSection::SidebarSection(const std::optional<QString>& title, QWidget* parent)
    : QWidget(parent), content_(new QVBoxLayout) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Whether the optional holds a value decides, not its text. Without one, header_ stays null
    // and the content starts at the top.
    if (title) {
        header_ = new QLabel(title->toUpper());
        header_->setObjectName(QStringLiteral("sidebarSectionHeader"));
        ui::setTextStyle(header_, ui::TextStyle::caption2, QFont::DemiBold);
        ui::setForeground(header_, ui::color(ui::ColorRole::secondary));
        header_->setContentsMargins(2, 0, 2, 0);
        layout->addWidget(header_);
    }
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(7);
    layout->addLayout(content_);
}

} // namespace kb
