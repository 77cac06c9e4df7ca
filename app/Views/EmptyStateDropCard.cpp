// The drop card of the empty state.
#include "Views/EmptyStateDropCard.h"

#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"
#include "Views/FocusRing.h"
#include "Views/IconRegistry.h"
#include "Views/ProductionPresetScanPicker.h"
#include "Views/Theme.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kb {

namespace {

// Paints a dashed, rounded card that starts a scan from a dropped local path or from its folder
// button. Drag enter, move and drop are judged by droppedFilePath(), and setTargeted() turns the
// outcome into state: refresh() swaps symbol and title at once, while highlight_ moves between 0
// and 1 and the painting takes its scale, border colour and border width from it. A drop passes
// through handleDrop(), which queues the path for the store. The store and settings are held by
// reference, so both must outlive the card.
constexpr double targetedScale = 1.015;

// The symbol on its 86-point circle in the quaternary colour.
class IconCircle : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::color(ui::ColorRole::quaternary, palette()));
        painter.drawEllipse(QRectF(rect()));
        // QLabel opens a painter of its own on the same widget, and only one may be active at a
        // time; ending this one first also puts the symbol on top of the circle.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

EmptyStateDropCard::EmptyStateDropCard(ScanStore& store, SettingsStore& settings, QWidget* parent)
    : QWidget(parent), store_(store), settings_(settings), icon_(new IconCircle(this)),
      title_(new QLabel(this)), spring_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("dropCard"));
    setAcceptDrops(true);
    setMaximumWidth(680);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    icon_->setObjectName(QStringLiteral("dropCardSymbol"));
    icon_->setFixedSize(86, 86);
    icon_->setAlignment(Qt::AlignCenter);
    title_->setObjectName(QStringLiteral("dropCardTitle"));
    title_->setAlignment(Qt::AlignCenter);
    ui::setTextStyle(title_, ui::TextStyle::title2, QFont::DemiBold);
    auto* description = new QLabel(
        QStringLiteral(
            "Drop a camera card, transfer folder, or mounted volume here. Kestrelbay will scan clips, "
            "sidecars, metadata, and previews."),
        this);
    description->setObjectName(QStringLiteral("dropCardDescription"));
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignHCenter);
    description->setMaximumWidth(540);
    ui::setTextStyle(description, ui::TextStyle::callout);
    ui::setForeground(description, ui::color(ui::ColorRole::secondary));

    // Made before the button it stands left of: Tab follows the order in which controls are made.
    auto* picker = new ProductionPresetScanPicker(settings_, this);
    auto* choose = new QPushButton(QStringLiteral("Choose Folder"), this);
    choose->setObjectName(QStringLiteral("chooseFolderButton"));
    const QColor onFill = ui::color(ui::ColorRole::onAccent, palette());
    IconRegistry::setSymbol(choose, QStringLiteral("folder"), onFill);
    choose->setStyleSheet(
        ui::accentButtonStyle(ui::color(ui::ColorRole::accentFill, palette()),
                              QStringLiteral("color: %1; padding: 5px 12px;").arg(onFill.name())));
    FocusRing::setProminent(choose, true);
    // With the card as the connection's context, the connection ends with the card and the lambda
    // can't run on a deleted object.
    connect(choose, &QPushButton::clicked, this, [this] { store_.chooseSource(settings_); });
    auto* hint = new QLabel(QStringLiteral("or drag a folder onto this window"), this);
    ui::setTextStyle(hint, ui::TextStyle::callout);
    ui::setForeground(hint, ui::color(ui::ColorRole::secondary));
    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    actions->addStretch();
    actions->addWidget(picker, 0, Qt::AlignVCenter);
    actions->addWidget(choose, 0, Qt::AlignVCenter);
    actions->addStretch();

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(title_, 0, Qt::AlignHCenter);
    // Centred lines within at most 540 points: the label takes the width up to its maximum and the
    // stretches on both sides share what is left.
    auto* descriptionRow = new QHBoxLayout;
    // With the card at its 680 maximum, the margins leave 680 - 72 = 608; the description stops at
    // 540 and each stretch gets half of the other 68, so 34.
    descriptionRow->addStretch(1);
    descriptionRow->addWidget(description, 100);
    descriptionRow->addStretch(1);
    texts->addLayout(descriptionRow);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(36, 36, 36, 36);
    column->setSpacing(18);
    column->addWidget(icon_, 0, Qt::AlignHCenter);
    column->addLayout(texts);
    column->addLayout(actions);
    // On its own line: beside the buttons a large font would cut it.
    column->addWidget(hint, 0, Qt::AlignHCenter);

    spring_->setDuration(180);
    spring_->setEasingCurve(QEasingCurve::OutCubic); // close to a damped spring of 0.18 s
    // Each animation step sets both values together, because scale_ follows from highlight_: at
    // 0.5 the scale is 1 + 0.015 * 0.5 = 1.0075. The border reads highlight_ when painting, so a
    // repaint is enough here.
    connect(spring_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        highlight_ = value.toDouble();
        scale_ = 1.0 + (targetedScale - 1.0) * highlight_;
        update();
    });
    // Gives the icon and title their first content; until here both labels are empty.
    refresh();
}

std::optional<QString> EmptyStateDropCard::droppedFilePath(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return std::nullopt;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return url.toLocalFile();
    return std::nullopt;
}

bool EmptyStateDropCard::handleDrop(const QMimeData* data) {
    const auto path = droppedFilePath(data);
    if (!path)
        return false;
    // Queued, so the drop handler returns to the platform before the store starts its work. The
    // lambda holds its own copy of the path, since the mime data need not live that long, and the
    // call is dropped if the card is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, folder = *path] { store_.useSourceFolder(folder.toStdString(), settings_); },
        Qt::QueuedConnection);
    return true;
}

// The highlight comes on only for a drag that is accepted here, so a drag of plain text or web
// links leaves the card unchanged.
void EmptyStateDropCard::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFilePath(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setTargeted(true);
}

// Move events carry their own accepted state, so the same test is repeated to keep a drop possible
// while the pointer moves over the card.
void EmptyStateDropCard::dragMoveEvent(QDragMoveEvent* event) {
    if (droppedFilePath(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void EmptyStateDropCard::dragLeaveEvent(QDragLeaveEvent* event) {
    QWidget::dragLeaveEvent(event);
    setTargeted(false);
}

void EmptyStateDropCard::dropEvent(QDropEvent* event) {
    // A drag that ends in a drop sends no leave event, so the highlight is taken back here,
    // whether or not the data proves usable.
    setTargeted(false);
    if (handleDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Turns the highlight on or off. A repeated call with the same value returns early and so doesn't
// restart a running animation.
void EmptyStateDropCard::setTargeted(bool targeted) {
    if (targeted == targeted_)
        return;
    targeted_ = targeted;
    spring_->stop();
    const double end = targeted ? 1.0 : 0.0;
    if (ui::animationsEnabled()) {
        // Starts from the present highlight, not from 0 or 1, so a drag that leaves halfway
        // doesn't jump: from 0.6 it runs from 0.6 back to 0.
        spring_->setStartValue(highlight_);
        spring_->setEndValue(end);
        spring_->start();
    } else {
        // Without animation no value signal arrives, so both values are set here as the signal's
        // handler would set them; refresh() below asks for the repaint.
        highlight_ = end;
        scale_ = 1.0 + (targetedScale - 1.0) * highlight_;
    }
    refresh();
}

// Sets what changes in one step, symbol, tint and title, from targeted_ alone; the gradual part is
// left to highlight_.
void EmptyStateDropCard::refresh() {
    const QColor tint = targeted_ ? ui::color(ui::ColorRole::accent) : ui::color(ui::ColorRole::secondary);
    IconRegistry::setSymbol(icon_,
                            targeted_ ? QStringLiteral("tray.and.arrow.down.fill")
                                      : QStringLiteral("externaldrive.badge.plus"),
                            38, tint);
    title_->setText(targeted_ ? QStringLiteral("Release to scan this folder")
                              : QStringLiteral("Choose or drop a source folder"));
    update();
}

QString EmptyStateDropCard::title() const {
    return title_->text();
}

QString EmptyStateDropCard::symbolName() const {
    return IconRegistry::symbolOf(icon_);
}

// highlight_ is the blend amount between the faint secondary colour and the accent, so the border
// changes in step with the scale.
QColor EmptyStateDropCard::borderColor() const {
    return ui::mixed(ui::withOpacity(ui::color(ui::ColorRole::secondary, palette()), 0.35),
                     ui::color(ui::ColorRole::accent, palette()), highlight_);
}

// From 2 points at rest to 3 when fully highlighted.
double EmptyStateDropCard::borderWidth() const {
    return 2.0 + highlight_;
}

void EmptyStateDropCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card grows a little about its centre while a drop is over it; its content stays put.
    const QPointF centre = QRectF(rect()).center();
    // Moving the centre to the origin, scaling and moving back keeps the centre fixed; scaling
    // alone would push the card away from the top left corner.
    painter.translate(centre);
    painter.scale(scale_, scale_);
    painter.translate(-centre);
    const double width = borderWidth();
    // A stroke lies half on each side of its path, so the box is drawn in by half the width, 1.5
    // points for a 3-point border, to keep the unscaled stroke within the widget.
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    painter.fillPath(shape, ui::color(ui::ColorRole::material, palette()));
    QPen pen(borderColor(), width);
    // Dividing by the width keeps dashes of 9 points and gaps of 7 as the border thickens: the
    // pattern is 4.5 and 3.5 at width 2, and 3 and about 2.33 at width 3.
    pen.setDashPattern({9 / width, 7 / width}); // Qt counts dashes in pen widths
    painter.strokePath(shape, pen);
}

} // namespace kb
