// The issue list's rows.
#include "Views/IssueListModel.h"

#include "Stores/ScanStore.h"
#include "Views/IssueTexts.h"
#include "Views/Theme.h"

namespace kb {

namespace {

// Keeps the order of the remaining texts and reads them as UTF-8. The result may be an empty list.
QStringList nonEmpty(const std::vector<std::string>& texts) {
    QStringList result;
    for (const std::string& text : texts)
        if (!text.empty())
            result << QString::fromStdString(text);
    return result;
}

// Sets just the kind and title; the other fields keep their defaults, so a header carries no clip
// id or messages.
IssueListModel::Row header(const QString& title) {
    IssueListModel::Row row;
    row.kind = IssueListModel::Kind::header;
    row.title = title;
    return row;
}

} // namespace

// Keeps a reference to the store, which must outlive the model, and takes a first copy of its
// rows. Later changes in the store show only after `refresh`.
IssueListModel::IssueListModel(const ScanStore& store, QObject* parent)
    : QAbstractListModel(parent), store_(store) {
    rows_ = rowsOf(store_);
}

// The list is flat: the invisible root holds the rows, and a row itself has no children.
int IssueListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant IssueListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const Row& row = rows_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case KindRole:
        return int(row.kind);
    case SubtitleRole:
        return row.subtitle;
    case MessagesRole:
        return row.messages;
    case SymbolRole:
        return row.symbol;
    case TintRole:
        return row.tint;
    case ClipIdRole:
        return row.clipID;
    default:
        return {};
    }
}

void IssueListModel::refresh() {
    std::vector<Row> rows = rowsOf(store_);
    // Only the rows from the first difference on are replaced: during a scan notes mostly arrive at
    // the end, so the view lays out the new rows alone instead of the whole list again.
    std::size_t first = 0;
    // If five old rows match the first five of seven new ones, `first` is 5 and rows 5 and 6 are
    // simply inserted. If row 2 differs, rows 2 to 4 are removed and 2 to 6 inserted. A new error
    // sits above the notes, so the notes after it are replaced as well.
    while (first < rows.size() && first < rows_.size() && rows[first] == rows_[first])
        ++first;
    if (first == rows.size() && first == rows_.size())
        return;
    if (first < rows_.size()) {
        // Views must be told before and after the change, and the last index is inclusive, hence
        // the minus one. The surrounding condition keeps an empty range from being announced.
        beginRemoveRows({}, int(first), int(rows_.size()) - 1);
        rows_.resize(first);
        endRemoveRows();
    }
    if (first < rows.size()) {
        beginInsertRows({}, int(first), int(rows.size()) - 1);
        // The new rows are moved out, so `rows` must not be read after this.
        rows_.insert(rows_.end(), std::make_move_iterator(rows.begin() + std::ptrdiff_t(first)),
                     std::make_move_iterator(rows.end()));
        endInsertRows();
    }
}

// Builds the whole list from the store each time, in a fixed order: errors, notes, proxies. A
// group without entries gets no header, so a store with none of them gives an empty list.
std::vector<IssueListModel::Row> IssueListModel::rowsOf(const ScanStore& store) {
    std::vector<Row> rows;
    if (!store.errors().empty()) {
        rows.push_back(header(QStringLiteral("Errors")));
        for (const ScanErrorItem& error : store.errors()) {
            Row row;
            row.kind = Kind::error;
            row.title = issues::lastPathComponent(error.path);
            row.subtitle = QString::fromStdString(error.path);
            row.messages = nonEmpty({error.message});
            row.symbol = QStringLiteral("xmark.octagon");
            row.tint = ui::color(ui::ColorRole::red);
            rows.push_back(std::move(row));
        }
    }
    // The header waits for the first clip that has notes, since that is known only while walking
    // the clips.
    bool notesHeader = false;
    for (const ClipMetadata& clip : store.clips()) {
        if (!issues::hasNotes(clip))
            continue;
        if (!notesHeader) {
            rows.push_back(header(QStringLiteral("Metadata Notes")));
            notesHeader = true;
        }
        Row row;
        row.kind = Kind::note;
        row.title = QString::fromStdString(clip.fileName);
        row.subtitle = QString::fromStdString(clip.path);
        row.messages = nonEmpty(issues::notesOf(clip));
        row.symbol = QStringLiteral("info.circle");
        row.tint = ui::color(ui::ColorRole::blue);
        // Of the rows built here, only notes carry a clip id; the error and proxy rows leave it at
        // its default.
        row.clipID = QString::fromStdString(clip.id.toString());
        rows.push_back(std::move(row));
    }
    // All proxies share a single row with a count: 1 reads "1 proxy file excluded" and 3 reads "3
    // proxy files excluded". The subtitle stays empty when the store has no source.
    if (const std::int64_t proxies = store.proxyCount(); proxies >= 1) {
        rows.push_back(header(QStringLiteral("Excluded Proxies")));
        Row row;
        row.kind = Kind::proxies;
        row.title = QString::number(proxies) + QStringLiteral(" proxy file") +
                    (proxies == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" excluded");
        row.subtitle = store.sourceURL() ? QString::fromStdString(store.sourceURL()->string()) : QString();
        row.messages = {QStringLiteral(
            "Folders and files named Proxy or Proxies are excluded from reports and clip totals.")};
        row.symbol = QStringLiteral("rectangle.stack.badge.minus");
        row.tint = ui::color(ui::ColorRole::blue);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace kb
