// The sidebar's clip row.
#include "Views/SidebarClipRow.h"

#include "Support/Formatters.h"
#include "Views/ElidedLabel.h"
#include "Views/IconRegistry.h"
#include "Views/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kb {

// Builds a pressable row once, with a fixed-width icon beside two stacked lines of text, and lets
// setClip() refill it for any clip. The clip's status picks the icon, while its name, reel,
// duration and colour become the text. The id is kept alongside, so whoever handles a press can
// ask which clip the row shows at that moment. The getters read back from the labels, which hold
// the only copy of the text.
SidebarClipRow::SidebarClipRow(QWidget* parent)
    : PlainButton(parent), icon_(new QLabel), title_(new ElidedLabel), subtitle_(new ElidedLabel) {
    setObjectName(QStringLiteral("sidebarClipRow"));
    icon_->setObjectName(QStringLiteral("clipStatusIcon"));
    icon_->setFixedWidth(16);
    title_->setObjectName(QStringLiteral("clipTitle"));
    subtitle_->setObjectName(QStringLiteral("clipSubtitle"));
    ui::setTextStyle(title_, ui::TextStyle::body);
    ui::setTextStyle(subtitle_, ui::TextStyle::caption2);
    ui::setForeground(subtitle_, ui::color(ui::ColorRole::secondary));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(icon_, 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);
}

void SidebarClipRow::setClip(const ClipMetadata& clip) {
    clipID_ = clip.id;
    const bool readable = clip.status == ClipStatus::readable;
    const QString symbol = readable ? QStringLiteral("film") : QStringLiteral("film.stack");
    // Symbol and tint both follow from readable alone, so an equal symbol means the tint is right
    // too and the icon need not be set again. A row refilled from one readable clip to another
    // changes just its id and texts.
    if (IconRegistry::symbolOf(icon_) != symbol)
        IconRegistry::setSymbol(icon_, symbol, 14,
                                readable ? ui::color(ui::ColorRole::secondary)
                                         : ui::color(ui::ColorRole::orange));
    title_->setText(QString::fromStdString(clip.fileName));
    subtitle_->setText(subtitleOf(clip));
}

QString SidebarClipRow::title() const {
    return title_->text();
}

QString SidebarClipRow::subtitle() const {
    return subtitle_->text();
}

QString SidebarClipRow::subtitleOf(const ClipMetadata& clip) {
    return QString::fromStdString(clip.reelName + " - " + ReportFormatters::duration(clip.durationSeconds) +
                                  " - " + clip.colorInfo.displayName());
}

} // namespace kb
