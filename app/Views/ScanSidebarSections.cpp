// The Scan section's sidebar panels.
#include "Views/ScanSidebarSections.h"

#include "Stores/ScanStore.h"
#include "Support/Formatters.h"
#include "Views/ElidedLabel.h"
#include "Views/IssueTexts.h"
#include "Views/KeyboardList.h"
#include "Views/SidebarClipRow.h"
#include "Views/SidebarMetricRow.h"
#include "Views/SidebarSection.h"
#include "Views/Spinner.h"
#include "Views/Theme.h"
#include "Views/WindowState.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kb {

// Shows the scan's status, its totals and the first clips in three stacked panels. The constructor
// creates every widget once, including a fixed pool of clip rows, and refresh() then only changes
// texts and visibility from the store's current state. Nothing here listens to the store, so
// refresh() has to be called after a change. Clicking a clip row goes the other way: it switches
// the window to the scan section and asks the store for that clip's details.
ScanSidebarSections::ScanSidebarSections(ScanStore& store, WindowState& window, QWidget* parent)
    : QWidget(parent), store_(store), window_(window), spinner_(new Spinner(14)), progress_(new ElidedLabel),
      source_(new ElidedLabel), clips_(new SidebarMetricRow(QStringLiteral("Clips"), QStringLiteral("film"))),
      duration_(new SidebarMetricRow(QStringLiteral("Duration"), QStringLiteral("timer"))),
      size_(new SidebarMetricRow(QStringLiteral("Size"), QStringLiteral("internaldrive"))),
      proxies_(
          new SidebarMetricRow(QStringLiteral("Proxies"), QStringLiteral("rectangle.stack.badge.minus"))),
      clipPanel_(new SidebarSection(QStringLiteral("Clips"))), moreClips_(new QLabel) {
    setObjectName(QStringLiteral("scanSidebarSections"));
    spinner_->setObjectName(QStringLiteral("scanActivity"));
    progress_->setObjectName(QStringLiteral("scanProgressText"));
    source_->setObjectName(QStringLiteral("scanSourcePath"));
    clipPanel_->setObjectName(QStringLiteral("clipsPanel"));
    moreClips_->setObjectName(QStringLiteral("moreClips"));

    auto* status = new SidebarSection(QStringLiteral("Scan Status"));
    status->setObjectName(QStringLiteral("scanStatusPanel"));
    status->content()->setSpacing(8);
    status->content()->setContentsMargins(0, 3, 0, 3);
    ui::setTextStyle(progress_, ui::TextStyle::caption);
    ui::setForeground(progress_, ui::color(ui::ColorRole::secondary));
    progress_->setMaxLines(2);
    ui::setTextStyle(source_, ui::TextStyle::caption2);
    ui::setForeground(source_, ui::color(ui::ColorRole::secondary));
    source_->setMaxLines(2);
    // Cutting the middle keeps both ends of a long path readable: where it starts and the folder
    // it ends in.
    source_->setElideMode(Qt::ElideMiddle);
    source_->setSelectable(true);
    status->content()->addWidget(spinner_);
    status->content()->addWidget(progress_);
    status->content()->addWidget(source_);

    auto* summary = new SidebarSection(QStringLiteral("Summary"));
    summary->setObjectName(QStringLiteral("summaryPanel"));
    for (SidebarMetricRow* row : {clips_, duration_, size_, proxies_})
        summary->content()->addWidget(row);

    // The clip rows are one Tab stop; the arrow keys walk them.
    auto* clipList = new KeyboardList(Qt::Vertical, this);
    // All the rows are made up front, so a refresh creates and deletes none, and a long clip list
    // costs no more widgets than a short one.
    for (int i = 0; i < maxClipRows; ++i) {
        auto* row = new SidebarClipRow;
        clipList->add(row);
        connect(row, &SidebarClipRow::clicked, this, [this, row] {
            // The id is read at the click, since a row may show another clip after each refresh.
            // It is copied before the calls below, so they keep the clicked clip even if one of
            // them leads to a refresh.
            const Uuid id = row->clipID();
            window_.setSelectedSection(AppSection::scan);
            store_.showDetails(id);
        });
        clipPanel_->content()->addWidget(row);
        clipRows_.push_back(row);
    }
    ui::setTextStyle(moreClips_, ui::TextStyle::caption);
    ui::setForeground(moreClips_, ui::color(ui::ColorRole::secondary));
    clipPanel_->content()->addWidget(moreClips_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(status);
    layout->addWidget(summary);
    layout->addWidget(clipPanel_);
    layout->addStretch(1); // spare height below the panels, never between their rows
    // Fills the panels at once; until then the pooled rows hold no clip.
    refresh();
}

void ScanSidebarSections::refresh() {
    // One spinner serves both kinds of work, so it stays visible until neither a scan nor an
    // export is running.
    spinner_->setVisible(store_.isScanning() || store_.isExporting());
    progress_->setText(store_.progressText());
    const auto& source = store_.sourceURL();
    source_->setVisible(source.has_value());
    // Without a source the label is emptied as well as hidden, so no earlier path stays in it.
    source_->setText(source ? QString::fromStdString(source->string()) : QString());

    const auto& clips = store_.clips();
    // The totals cover the whole session, not just the clips that have a row below.
    clips_->setValue(QString::number(clips.size()));
    duration_->setValue(QString::fromStdString(ReportFormatters::duration(store_.totalDurationSeconds())));
    size_->setValue(QString::fromStdString(ReportFormatters::fileSize(store_.totalSizeBytes())));
    proxies_->setValue(issues::proxiesExcluded(store_.proxyCount()));

    // An empty session hides the whole panel, heading included.
    clipPanel_->setVisible(!clips.empty());
    for (std::size_t i = 0; i < clipRows_.size(); ++i) {
        // Row i shows clip i in the store's order. With two clips, rows 0 and 1 are shown and the
        // others are hidden; a hidden row is given no clip and keeps its old one until it is
        // needed again.
        clipRows_[i]->setVisible(i < clips.size());
        if (i < clips.size())
            clipRows_[i]->setClip(clips[i]);
    }
    // The count is made signed before subtracting. Two clips fewer than there are rows gives -2
    // and hides the label, where unsigned arithmetic would wrap to a huge number. Five clips too
    // many gives "5 more clips".
    const auto hidden = std::int64_t(clips.size()) - maxClipRows;
    moreClips_->setVisible(hidden > 0);
    moreClips_->setText(hidden > 0 ? QString::number(hidden) + QStringLiteral(" more clips") : QString());
}

} // namespace kb
