// The issue list's view, its placeholder and its copy action.
#include "Views/IssueListView.h"

#include "Stores/ScanStore.h"
#include "Views/ContentUnavailable.h"
#include "Views/IssueListModel.h"
#include "Views/IssueRowDelegate.h"
#include "Views/RefreshCoalescer.h"
#include "Views/StandardKeys.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kb {

// Builds the page that shows either the list of issue rows or a placeholder, stacked as two faces
// of one widget. A change in the store reaches refresh() through the coalescer, which recomputes
// the model and then picks the face. Clicking or activating a note row sends its clip's id back to
// the store, while copying reads the current row's texts through the model's roles.
IssueListView::IssueListView(ScanStore& store, QWidget* parent)
    : QWidget(parent), store_(store), model_(new IssueListModel(store, this)), list_(new QListView),
      placeholder_(
          new ContentUnavailable(QStringLiteral("No Errors or Notes"), QStringLiteral("checkmark.circle"))),
      faces_(new QStackedWidget), refresh_(new RefreshCoalescer([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("issueList"));
    setWindowTitle(QStringLiteral("Issues & Notes"));
    list_->setObjectName(QStringLiteral("issueListRows"));
    list_->setModel(model_);
    // A view does not take ownership of its delegate, so the list is made its parent.
    list_->setItemDelegate(new IssueRowDelegate(list_));
    // The rows draw their own selection (IssueRowDelegate): the list's selection colours go unread.
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Row heights depend on the width, since their text wraps, so a resize has to lay the rows out
    // again.
    list_->setResizeMode(QListView::Adjust);
    // Rows are measured a batch at a time, so a long list does not stall the window when it fills.
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(200);
    list_->setFrameShape(QFrame::NoFrame);

    auto* copy = new QAction(QStringLiteral("&Copy"), list_);
    copy->setShortcuts(standardKeys(QKeySequence::Copy));
    // The shortcut works while the list itself has the focus, so it does not take Copy from other
    // widgets in the window.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &IssueListView::copySelection);
    list_->addAction(copy);
    // The context menu is built from the list's own actions, so the one Copy action serves both
    // the menu and the shortcut.
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);

    // A note opens its clip when clicked, and by Return when focused, as a list's rows open.
    const auto openNote = [this](const QModelIndex& index) {
        if (index.data(IssueListModel::KindRole).toInt() != int(IssueListModel::Kind::note))
            return;
        // The role carries the id as text; if it does not parse, nothing is opened.
        if (const auto id = Uuid::parse(index.data(IssueListModel::ClipIdRole).toString().toStdString()))
            store_.showDetails(*id);
    };
    connect(list_, &QListView::clicked, this, openNote);
    connect(list_, &QListView::activated, this, openNote);

    faces_->addWidget(list_);
    faces_->addWidget(placeholder_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(faces_);

    refresh_->watch(store);
    // Fills the rows and picks the face at once, without waiting for a first change of the store.
    refresh();
}

bool IssueListView::isShowingPlaceholder() const {
    return faces_->currentWidget() == placeholder_;
}

void IssueListView::refreshNow() {
    refresh_->flush();
}

void IssueListView::refresh() {
    model_->refresh();
    // Excluded proxies alone are enough to keep the list on screen, because they have a row of
    // their own.
    const bool empty = store_.errors().empty() && store_.clipWarningCount() == 0 && store_.proxyCount() == 0;
    faces_->setCurrentWidget(empty ? static_cast<QWidget*>(placeholder_) : static_cast<QWidget*>(list_));
}

void IssueListView::copySelection() {
    const QModelIndex index = list_->currentIndex();
    if (!index.isValid())
        return;
    // One text per line: a title without a subtitle but with two messages gives three lines.
    QStringList texts{index.data().toString()};
    if (const QString subtitle = index.data(IssueListModel::SubtitleRole).toString(); !subtitle.isEmpty())
        texts << subtitle;
    texts << index.data(IssueListModel::MessagesRole).toStringList();
    QApplication::clipboard()->setText(texts.join(QLatin1Char('\n')));
}

} // namespace kb
