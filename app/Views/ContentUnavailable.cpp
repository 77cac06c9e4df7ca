// The empty-content placeholder's layout.
#include "Views/ContentUnavailable.h"

#include "Views/IconRegistry.h"
#include "Views/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kb {

// Stacks a symbol, a title and a wrapping description in the middle of whatever space the widget
// gets. The constructor does all the work, and the labels hold the only copy of the texts, which
// the two getters read back.
ContentUnavailable::ContentUnavailable(const QString& title, const QString& symbolName,
                                       const QString& description, QWidget* parent)
    : QWidget(parent), icon_(new QLabel), title_(new QLabel(title)), description_(new QLabel(description)) {
    setObjectName(QStringLiteral("contentUnavailable"));
    icon_->setObjectName(QStringLiteral("contentUnavailableIcon"));
    title_->setObjectName(QStringLiteral("contentUnavailableTitle"));
    description_->setObjectName(QStringLiteral("contentUnavailableDescription"));
    IconRegistry::setSymbol(icon_, symbolName, 40, ui::color(ui::ColorRole::secondary));
    ui::setTextStyle(title_, ui::TextStyle::title2, QFont::DemiBold);
    ui::setForeground(description_, ui::color(ui::ColorRole::secondary));
    // Without wrapping, the whole description on one line would set the widget's least width.
    description_->setWordWrap(true);
    description_->setVisible(!description.isEmpty());
    for (QLabel* label : {icon_, title_, description_})
        label->setAlignment(Qt::AlignCenter);
    // The labels were made without a parent; adding them to this layout gives them to the widget,
    // which then deletes them.
    auto* layout = new QVBoxLayout(this);
    // This stretch and its equal at the end share the spare height: 100 left over puts 50 above
    // and 50 below.
    layout->addStretch(1);
    layout->addWidget(icon_);
    layout->addSpacing(4);
    layout->addWidget(title_);
    layout->addWidget(description_);
    layout->addStretch(1);
}

QString ContentUnavailable::title() const {
    return title_->text();
}

QString ContentUnavailable::description() const {
    return description_->text();
}

} // namespace kb
