// The inspector hero: still, still navigator, file name and path.
#include "Views/ClipInspectorHero.h"

#include "Views/ClipStillImage.h"
#include "Views/ElidedLabel.h"
#include "Views/IconRegistry.h"
#include "Views/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace kb {

namespace {

// The navigator's capsule: black at 55 % behind white controls.
class Capsule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(0.55 * 255)));
        // Half the height as radius turns both ends into half circles, whatever size the navigator
        // takes.
        const double radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

QToolButton* chevron(const QString& symbol, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true); // borderless
    IconRegistry::setSymbol(button, symbol, Qt::white);
    return button;
}

} // namespace

// Builds the widgets once; refresh fills them later. The navigator is a child of the still and
// sits in no layout, so it floats over the picture in the still's own coordinates. The
// initialisers use one another: the still has to exist before the navigator, and the navigator
// before its buttons and counter.
ClipInspectorHero::ClipInspectorHero(QWidget* parent)
    : QWidget(parent), still_(new ClipStillImage(this)), navigator_(new Capsule(still_)),
      previous_(chevron(QStringLiteral("chevron.left"), QStringLiteral("previousStillButton"), navigator_)),
      next_(chevron(QStringLiteral("chevron.right"), QStringLiteral("nextStillButton"), navigator_)),
      counter_(new QLabel(navigator_)), fileName_(new ElidedLabel({}, this)),
      path_(new ElidedLabel({}, this)) {
    setObjectName(QStringLiteral("clipInspectorHero"));
    still_->setObjectName(QStringLiteral("heroStill"));
    still_->setCornerRadius(8);
    still_->installEventFilter(this);

    navigator_->setObjectName(QStringLiteral("stillNavigator"));
    auto* row = new QHBoxLayout(navigator_);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(8);
    row->addWidget(previous_);
    row->addWidget(counter_);
    row->addWidget(next_);
    counter_->setObjectName(QStringLiteral("stillCounter"));
    // Qt 6.4 cannot ask a font for tabular digits; the desktop fonts' digits share one width anyway.
    counter_->setFont(ui::font(ui::TextStyle::caption, QFont::DemiBold));
    ui::setForeground(counter_, Qt::white);
    connect(previous_, &QToolButton::clicked, this, &ClipInspectorHero::showPreviousStill);
    connect(next_, &QToolButton::clicked, this, &ClipInspectorHero::showNextStill);

    fileName_->setObjectName(QStringLiteral("heroFileName"));
    ui::setTextStyle(fileName_, ui::TextStyle::title3, QFont::DemiBold);
    fileName_->setMaxLines(2);
    fileName_->setSelectable(true);
    path_->setObjectName(QStringLiteral("heroPath"));
    ui::setTextStyle(path_, ui::TextStyle::caption);
    ui::setForeground(path_, ui::color(ui::ColorRole::secondary));
    path_->setMaxLines(2);
    path_->setElideMode(Qt::ElideMiddle);
    path_->setSelectable(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(still_);
    column->addWidget(fileName_);
    column->addWidget(path_);
}

std::vector<std::string> ClipInspectorHero::stillPaths(const ClipMetadata& clip) {
    // The list of stills wins; the single thumbnail path is used only when the list is empty, and
    // a clip with neither gives an empty result.
    if (!clip.thumbnailPaths.empty())
        return clip.thumbnailPaths;
    if (clip.thumbnailPath)
        return {*clip.thumbnailPath};
    return {};
}

std::optional<std::string> ClipInspectorHero::selectedStillPath(const std::vector<std::string>& paths,
                                                                int index) {
    // This check has to come first: with no paths the upper bound below would be -1, which
    // std::clamp doesn't allow with a lower bound of 0.
    if (paths.empty())
        return std::nullopt;
    // An index outside the list picks the nearest still: with three paths, 5 gives the last one
    // and -1 the first.
    return paths[std::size_t(std::clamp(index, 0, int(paths.size()) - 1))];
}

void ClipInspectorHero::setClip(const ClipMetadata& clip) {
    // Setting the same clip again, for example with newer data, keeps the still being looked at; a
    // different clip starts from its first. hasClip_ covers the first call, when clip_ holds no
    // real clip to compare with.
    if (!hasClip_ || clip.id != clip_.id)
        index_ = 0;
    clip_ = clip;
    hasClip_ = true;
    refresh();
}

void ClipInspectorHero::showPreviousStill() {
    index_ = std::max(index_ - 1, 0);
    refresh();
}

void ClipInspectorHero::showNextStill() {
    // The outer max matters when there are no stills: the last index is then -1, and the result
    // must still be 0. With three stills, index 2 stays at 2.
    index_ = std::max(0, std::min(index_ + 1, int(stillPaths(clip_).size()) - 1));
    refresh();
}

QString ClipInspectorHero::counterText() const {
    return counter_->text();
}

// Brings every widget in line with clip_ and index_; whatever changes either of them has to call
// this afterwards.
void ClipInspectorHero::refresh() {
    const auto paths = stillPaths(clip_);
    const auto selected = selectedStillPath(paths, index_);
    still_->setVisible(selected.has_value());
    if (selected) {
        // The frame must be set before placeNavigator runs below, since that reads its aspect
        // ratio to find where the picture lies.
        still_->setFrame(StillFrame::of(clip_));
        still_->setSource(QString::fromStdString(*selected), clip_.lutPath, clip_.colorInfo);
    }
    const int count = int(paths.size());
    // With a single still there is nothing to step through, so the navigator is hidden.
    navigator_->setVisible(count >= 2);
    counter_->setText(QString::number(index_ + 1) + QStringLiteral(" / ") + QString::number(count));
    previous_->setEnabled(index_ > 0);
    next_->setEnabled(index_ < count - 1);
    // The counter's text may have changed width, so the navigator is resized after the text is set
    // and then placed by its new size.
    navigator_->adjustSize();
    placeNavigator();
    fileName_->setText(QString::fromStdString(clip_.fileName));
    path_->setText(QString::fromStdString(clip_.path));
}

void ClipInspectorHero::placeNavigator() {
    // The picture may fill only part of the still widget, so the navigator is placed against the
    // fitted picture, centred and 8 pixels above its bottom edge. With the centre at 160, the
    // bottom at 180 and a navigator of 80 x 30, it goes to 120, 142.
    const QRectF frame = ClipStillImage::fittedFrame(still_->rect(), still_->frame().aspectRatio);
    const QSize size = navigator_->sizeHint();
    navigator_->setGeometry(int(frame.center().x() - size.width() / 2.0),
                            int(frame.bottom()) - 8 - size.height(), size.width(), size.height());
}

bool ClipInspectorHero::eventFilter(QObject* watched, QEvent* event) {
    // No layout moves the navigator, so it is placed again whenever the still changes size. The
    // event is only observed and goes on to the still as usual.
    if (watched == still_ && event->type() == QEvent::Resize)
        placeNavigator();
    return QWidget::eventFilter(watched, event);
}

} // namespace kb
