// The sidebar's section row.
#include "Views/SidebarNavigationRow.h"

#include "Views/ElidedLabel.h"
#include "Views/FocusRing.h"
#include "Views/IconRegistry.h"
#include "Views/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kb {

// Shows a section as a button made of child labels over a background it paints itself. The section
// is fixed at construction; the summary line and the selected state are set from outside, and a
// click does not select the row by itself. A change of selection goes through applyColours() for
// the labels and a repaint for the fill, so the two must agree on selected_. The constructor calls
// applyColours() once to give the row its unselected look.
SidebarNavigationRow::SidebarNavigationRow(AppSection section, QWidget* parent)
    : QAbstractButton(parent), section_(section), icon_(new QLabel), title_(new QLabel(rawValue(section))),
      detail_(new ElidedLabel) {
    setObjectName(QStringLiteral("sidebarRow.") + rawValue(section));
    setFocusPolicy(Qt::TabFocus);
    // The height is held at that of sizeHint(), which comes from the layout, so spare height in
    // the sidebar never stretches a row.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    icon_->setObjectName(QStringLiteral("sectionIcon"));
    icon_->setFixedWidth(16);
    title_->setObjectName(QStringLiteral("sectionTitle"));
    detail_->setObjectName(QStringLiteral("sectionDetail"));
    ui::setTextStyle(detail_, ui::TextStyle::caption);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(10);
    layout->addWidget(icon_, 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);
    applyColours();
}

void SidebarNavigationRow::setDetail(const QString& detail) {
    detail_->setText(detail);
}

QString SidebarNavigationRow::detail() const {
    return detail_->text();
}

void SidebarNavigationRow::setSelected(bool selected) {
    // The owner may call this for every row on each section change; rows whose state stays the
    // same skip the restyling.
    if (selected == selected_)
        return;
    selected_ = selected;
    applyColours();
    // The fill behind the labels is drawn in paintEvent(), so the whole row has to be painted
    // again, not just the recoloured labels.
    update();
}

QSize SidebarNavigationRow::sizeHint() const {
    return layout()->sizeHint();
}

QSize SidebarNavigationRow::minimumSizeHint() const {
    return layout()->minimumSize();
}

// Reads selected_, so it must run after that is assigned. The symbol depends on the section alone,
// but is set again here because its tint changes with the selection.
void SidebarNavigationRow::applyColours() {
    const QString symbol = section_ == AppSection::scan ? QStringLiteral("film.stack")
                                                        : QStringLiteral("exclamationmark.triangle");
    // The selected row is filled with the accent and written in the colour made to read on it.
    const QPalette colours = palette();
    const QColor onFill = ui::color(ui::ColorRole::onAccent, colours);
    IconRegistry::setSymbol(icon_, symbol, 16,
                            selected_ ? onFill : ui::color(ui::ColorRole::secondary, colours));
    ui::setTextStyle(title_, ui::TextStyle::body, selected_ ? QFont::DemiBold : QFont::Normal);
    ui::setForeground(title_, selected_ ? onFill : ui::color(ui::ColorRole::primary, colours));
    ui::setForeground(detail_, selected_ ? onFill : ui::color(ui::ColorRole::secondary, colours));
    FocusRing::setProminent(this, selected_);
}

// Paints only the fill; the child labels are drawn on top of it afterwards. An unselected row
// paints nothing and the sidebar's background shows through.
void SidebarNavigationRow::paintEvent(QPaintEvent*) {
    if (!selected_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::color(ui::ColorRole::accentFill, palette()));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace kb
