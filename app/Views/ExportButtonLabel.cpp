// The export buttons' label.
#include "Views/ExportButtonLabel.h"

#include "Views/IconRegistry.h"
#include "Views/Spinner.h"
#include "Views/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kb {

// Shows a symbol or a spinner before a title, and is meant to lie inside a button. The setters for
// loading and tint store their value and call refresh(), which works out the whole look again, so
// they may be called in any order; the title goes straight to its label.
ExportButtonLabel::ExportButtonLabel(const QString& title, const QString& systemImage, QWidget* parent)
    : QWidget(parent), systemImage_(systemImage), icon_(new QLabel(this)), spinner_(new Spinner(14, this)),
      title_(new QLabel(title, this)) {
    setObjectName(QStringLiteral("exportButtonLabel"));
    setAttribute(Qt::WA_TransparentForMouseEvents); // the button under it takes the clicks
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(icon_);
    row->addWidget(spinner_);
    row->addWidget(title_);
    row->addStretch();
    title_->setObjectName(QStringLiteral("exportButtonTitle"));
    title_->setWordWrap(false);
    setMinimumWidth(150);
    refresh();
}

void ExportButtonLabel::setTitle(const QString& title) {
    title_->setText(title);
}

QString ExportButtonLabel::title() const {
    return title_->text();
}

void ExportButtonLabel::setLoading(bool loading) {
    loading_ = loading;
    refresh();
}

void ExportButtonLabel::setTint(const QColor& tint) {
    tint_ = tint;
    refresh();
}

void ExportButtonLabel::refresh() {
    // An invalid colour, as a default-made QColor is, means no tint: the palette's primary colour
    // is used instead.
    const QColor tint = tint_.isValid() ? tint_ : ui::color(ui::ColorRole::primary, palette());
    IconRegistry::setSymbol(icon_, systemImage_, 14, tint);
    // Exactly one of the two is shown, and the row gives a hidden widget no space, so the title
    // stays beside whichever is visible.
    icon_->setVisible(!loading_);
    spinner_->setVisible(loading_);
    ui::setTextStyle(title_, ui::TextStyle::callout, loading_ ? QFont::DemiBold : QFont::Normal);
    ui::setForeground(title_, tint);
}

} // namespace kb
