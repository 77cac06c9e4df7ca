// The Issues section's sidebar panels.
#include "Views/IssueSidebarSections.h"

#include "Stores/ScanStore.h"
#include "Views/IconRegistry.h"
#include "Views/IssuePreviewRow.h"
#include "Views/IssueTexts.h"
#include "Views/KeyboardList.h"
#include "Views/PlainButton.h"
#include "Views/SidebarMetricRow.h"
#include "Views/SidebarSection.h"
#include "Views/Theme.h"
#include "Views/WindowState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kb {

// Builds the sidebar's panels once, with a fixed pool of preview rows, and lets refresh() fill,
// show or hide them from the store. Nothing here subscribes to the store, so the owner has to call
// refresh() when the session changes. Clicking a note switches the window to the scan section and
// asks the store to show that clip's details.
IssueSidebarSections::IssueSidebarSections(ScanStore& store, WindowState& window, QWidget* parent)
    : QWidget(parent), store_(store), window_(window),
      errors_(new SidebarMetricRow(QStringLiteral("Errors"), QStringLiteral("xmark.octagon"))),
      notes_(new SidebarMetricRow(QStringLiteral("Metadata Notes"), QStringLiteral("info.circle"))),
      proxies_(
          new SidebarMetricRow(QStringLiteral("Proxies"), QStringLiteral("rectangle.stack.badge.minus"))),
      errorPanel_(new SidebarSection(QStringLiteral("Errors"))),
      notePanel_(new SidebarSection(QStringLiteral("Metadata Notes"))),
      noIssues_(new SidebarSection(std::nullopt)) {
    setObjectName(QStringLiteral("issueSidebarSections"));
    errorPanel_->setObjectName(QStringLiteral("errorsPanel"));
    notePanel_->setObjectName(QStringLiteral("notesPanel"));
    noIssues_->setObjectName(QStringLiteral("noIssuesPanel"));

    auto* overview = new SidebarSection(QStringLiteral("Overview"));
    overview->setObjectName(QStringLiteral("overviewPanel"));
    for (SidebarMetricRow* row : {errors_, notes_, proxies_})
        overview->content()->addWidget(row);

    // All rows are made up front, so a refresh creates and deletes no widgets.
    for (int i = 0; i < maxErrorRows; ++i) {
        auto* row = new IssuePreviewRow(QStringLiteral("xmark.octagon"));
        row->setObjectName(QStringLiteral("errorPreviewRow"));
        errorPanel_->content()->addWidget(row);
        errorRows_.push_back(row);
    }
    // The note rows are one Tab stop; the arrow keys walk them. The error rows are not buttons and
    // take no focus.
    auto* noteList = new KeyboardList(Qt::Vertical, this);
    for (int i = 0; i < maxNoteRows; ++i) {
        auto* button = new PlainButton;
        button->setObjectName(QStringLiteral("notePreviewButton"));
        noteList->add(button);
        auto* row = new IssuePreviewRow(QStringLiteral("info.circle"));
        row->setObjectName(QStringLiteral("notePreviewRow"));
        // The preview row is laid out inside the button, so the whole line acts as one control.
        auto* inside = new QHBoxLayout(button);
        inside->setContentsMargins(0, 0, 0, 0);
        inside->addWidget(row);
        notePanel_->content()->addWidget(button);
        noteButtons_.push_back(button);
        noteRows_.push_back(row);
    }

    auto* label = new QWidget;
    auto* labelLayout = new QHBoxLayout(label);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(6);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("noIssuesIcon"));
    IconRegistry::setSymbol(icon, QStringLiteral("checkmark.circle"), 14,
                            ui::color(ui::ColorRole::secondary));
    auto* text = new QLabel(QStringLiteral("No Issues"));
    text->setObjectName(QStringLiteral("noIssuesLabel"));
    ui::setForeground(text, ui::color(ui::ColorRole::secondary));
    labelLayout->addWidget(icon);
    labelLayout->addWidget(text);
    labelLayout->addStretch(1);
    noIssues_->content()->addWidget(label);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    for (QWidget* panel : {static_cast<QWidget*>(overview), static_cast<QWidget*>(errorPanel_),
                           static_cast<QWidget*>(notePanel_), static_cast<QWidget*>(noIssues_)})
        layout->addWidget(panel);
    // Height the page is given beyond what the panels need stays below them, never between rows.
    layout->addStretch(1);
    // The pooled rows have no texts yet; this fills the ones in use and hides the rest.
    refresh();
}

// Brings each panel in line with the store. The figures count everything, while the panels below
// show only the first entries: with 11 errors the figure says 11 and 8 rows are shown.
void IssueSidebarSections::refresh() {
    const auto& errors = store_.errors();
    const std::int64_t noteCount = store_.clipWarningCount();
    errors_->setValue(QString::number(errors.size()));
    notes_->setValue(QString::number(noteCount));
    proxies_->setValue(issues::proxiesExcluded(store_.proxyCount()));

    errorPanel_->setVisible(!errors.empty());
    for (std::size_t i = 0; i < errorRows_.size(); ++i) {
        // With 3 errors, rows 0 to 2 are filled and 3 to 7 hidden. The index is checked again
        // before the error is read, since there may be fewer errors than rows.
        errorRows_[i]->setVisible(i < errors.size());
        if (i < errors.size())
            errorRows_[i]->setTexts(issues::lastPathComponent(errors[i].path),
                                    QString::fromStdString(errors[i].message));
    }

    // Counts the rows filled so far, not the clips passed, so clips without notes leave no holes.
    std::size_t shown = 0;
    for (const ClipMetadata& clip : store_.clips()) {
        // Once the pool is used up, the remaining clips need not be looked at.
        if (shown == noteRows_.size())
            break;
        if (!issues::hasNotes(clip))
            continue;
        // hasNotes() has made sure that one of the two lists has an entry, so front() is valid
        // here. A colour warning is shown only when the clip has no other warning.
        const std::string& first =
            clip.warnings.empty() ? clip.colorInfo.colorWarnings.front() : clip.warnings.front();
        noteRows_[shown]->setTexts(QString::fromStdString(clip.fileName), QString::fromStdString(first));
        PlainButton* button = noteButtons_[shown];
        // The buttons are reused, so the connection from the last refresh must go first; otherwise
        // one click would open the earlier clip as well as the new one.
        button->disconnect(this);
        // The click comes after this loop has ended, when the clip may be gone from the store, so
        // the handler keeps a copy of the id instead of a reference to the clip.
        const Uuid id = clip.id;
        connect(button, &PlainButton::clicked, this, [this, id] {
            window_.setSelectedSection(AppSection::scan);
            store_.showDetails(id);
        });
        button->setVisible(true);
        ++shown;
    }
    // Buttons left over from a longer list are hidden: with 3 clips to show, these are 3 to 9.
    for (std::size_t i = shown; i < noteButtons_.size(); ++i)
        noteButtons_[i]->setVisible(false);
    notePanel_->setVisible(shown > 0);
    // Excluded proxies count as issues here: with proxies alone, only the overview stands and "No
    // Issues" stays hidden.
    noIssues_->setVisible(errors.empty() && noteCount == 0 && store_.proxyCount() == 0);
}

} // namespace kb
