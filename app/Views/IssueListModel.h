// The issue list's rows as a list model: section headers, then one row per scan error, per clip
// with notes and for the excluded proxies. Recomputed from the scan session on (coalesced) changes;
// only the rows from the first changed one on are removed and inserted again.
#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QStringList>

#include <vector>

namespace kb {

class ScanStore;

class IssueListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { header, error, note, proxies };
    enum Role { KindRole = Qt::UserRole + 1, SubtitleRole, MessagesRole, SymbolRole, TintRole, ClipIdRole };

    struct Row {
        Kind kind = Kind::header;
        QString title;
        QString subtitle;
        QStringList messages; // empty texts left out
        QString symbol;
        QColor tint;
        QString clipID; // note rows only
        bool operator==(const Row&) const = default;
    };

    explicit IssueListModel(const ScanStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const std::vector<Row>& rows() const { return rows_; }
    // Recomputes the rows from the store.
    void refresh();
    // The rows the store's state gives, in list order.
    static std::vector<Row> rowsOf(const ScanStore& store);

private:
    const ScanStore& store_;
    std::vector<Row> rows_;
};

} // namespace kb
