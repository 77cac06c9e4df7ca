// The production bottom bar and its choice of arrangement.
#include "Views/ProductionBottomBar.h"

#include "Views/CompactProductionFormView.h"
#include "Views/ExportControls.h"
#include "Views/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace kb {

namespace {

// Arranges the same four widgets in one of three ways as the bar's width changes. resizeEvent()
// asks arrangementFor() which arrangement fits, calls arrange() when that differs from
// arrangement_, and then settles separately whether the export buttons stack. These pixel sizes
// serve both the layouts built in arrange() and the sums in arrangementFor(), which add up by hand
// what those layouts will need, so a margin or gap changed in one place must be changed in the
// other.
constexpr int horizontalInset = 14, verticalInset = 8, rowGap = 14, columnGap = 8, titleWidth = 96;

} // namespace

ProductionBottomBar::ProductionBottomBar(ScanStore& store, SettingsStore& settings, WindowState& window,
                                         QWidget* parent)
    : QWidget(parent), title_(new QLabel(QStringLiteral("Report Details"), this)),
      form_(new CompactProductionFormView(store, this)), divider_(new QFrame(this)),
      controls_(new ExportControls(store, settings, window, false, this)) {
    setObjectName(QStringLiteral("productionBottomBar"));
    title_->setObjectName(QStringLiteral("reportDetailsTitle"));
    ui::setTextStyle(title_, ui::TextStyle::callout, QFont::DemiBold);
    ui::setForeground(title_, ui::color(ui::ColorRole::secondary));
    title_->setFixedWidth(std::max(titleWidth, title_->sizeHint().width())); // never cut by a large font
    title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    divider_->setObjectName(QStringLiteral("bottomBarDivider"));
    divider_->setFrameShape(QFrame::VLine);
    divider_->setFrameShadow(QFrame::Plain);
    divider_->setFixedHeight(54);
    // The bar keeps its ideal height however tall the window; its width follows the window.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // No real width is known yet; the first resize event replaces this arrangement if it does not
    // fit.
    arrange(Arrangement::wide);
}

ProductionBottomBar::Arrangement ProductionBottomBar::arrangementFor(int width) const {
    const int form = form_->sizeHint().width();
    const int controls = controls_->idealWidth(false);
    const int title = title_->width();
    // With a title of 96, a form of 400, a divider of 3 and controls of 500, one row needs 1041
    // and the bar 1069 with its insets. Stacked needs max(510, 500) = 510, so a bar of 538.
    const int wide = title + rowGap + form + rowGap + divider_->sizeHint().width() + rowGap + controls;
    const int stacked = std::max(title + rowGap + form, controls);
    const int available = width - 2 * horizontalInset;
    if (wide <= available)
        return Arrangement::wide;
    if (stacked <= available)
        return Arrangement::stacked;
    return Arrangement::narrow;
}

void ProductionBottomBar::arrange(Arrangement arrangement) {
    arrangement_ = arrangement;
    // The same widgets move into a new layout; deleting the old one leaves them alone.
    delete layout();
    auto* outer = new QVBoxLayout(this);
    // Leaves the lower width limit to minimumSizeHint(). A minimum taken from the wide row could
    // keep the bar from shrinking far enough to change arrangement.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    outer->setContentsMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    outer->setSpacing(columnGap);
    // The divider is in no layout outside the wide arrangement, so left visible it would stay at
    // its old position over the other widgets.
    divider_->setVisible(arrangement == Arrangement::wide);
    controls_->setWrapsFormats(arrangement == Arrangement::narrow);
    switch (arrangement) {
    case Arrangement::wide: {
        auto* row = new QHBoxLayout;
        row->setSpacing(rowGap);
        row->addWidget(title_, 0, Qt::AlignVCenter);
        row->addWidget(form_, 1, Qt::AlignLeft | Qt::AlignVCenter);
        row->addWidget(divider_, 0, Qt::AlignVCenter);
        row->addWidget(controls_, 0, Qt::AlignVCenter);
        outer->addLayout(row);
        break;
    }
    case Arrangement::stacked: {
        auto* row = new QHBoxLayout;
        row->setSpacing(rowGap);
        row->addWidget(title_, 0, Qt::AlignVCenter);
        row->addWidget(form_, 1, Qt::AlignLeft | Qt::AlignVCenter);
        outer->addLayout(row);
        outer->addWidget(controls_, 0, Qt::AlignRight);
        break;
    }
    case Arrangement::narrow:
        outer->addWidget(title_, 0, Qt::AlignLeft);
        outer->addWidget(form_, 0, Qt::AlignLeft);
        outer->addWidget(controls_);
        break;
    }
    // The height hint differs between arrangements and the vertical policy is Fixed, so the parent
    // layout has to ask again.
    updateGeometry();
}

bool ProductionBottomBar::fitsControlsInOneRow(int width) const {
    return controls_->idealWidth(true) <= width - 2 * horizontalInset;
}

QSize ProductionBottomBar::minimumSizeHint() const {
    // The narrow arrangement at its least: the form's fields at their narrowest, the export buttons
    // under the switches.
    const int content =
        std::max({title_->width(), form_->minimumSizeHint().width(), controls_->narrowestWidth()});
    // The height is that of the current arrangement, while the width is the limit for the narrow
    // one.
    return {content + 2 * horizontalInset, sizeHint().height()};
}

void ProductionBottomBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const Arrangement fitting = arrangementFor(event->size().width());
    // Rebuilding the layout for each pixel of a drag would be wasted work, so it happens just when
    // the choice changes.
    if (fitting != arrangement_)
        arrange(fitting);
    // Within the narrow arrangement the buttons go under the switches, or back beside them, with
    // the width alone.
    controls_->setStacksButtons(arrangement_ == Arrangement::narrow &&
                                !fitsControlsInOneRow(event->size().width()));
}

void ProductionBottomBar::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), ui::color(ui::ColorRole::material, palette()));
}

} // namespace kb
