// The scan session's clip list as a table model: the clips in discovery order with an id -> row
// index, so one applied result costs one look-up and one row's dataChanged, never a reset.
#pragma once

#include <QAbstractTableModel>

// moc cannot parse the standard library's concepts, which the clip record's headers pull in.
#ifndef Q_MOC_RUN
#include "Models/ClipModels.h"
#include "Support/Uuid.h"

#include <functional>
#include <unordered_map>
#include <vector>
#endif

namespace kb {

class ClipTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        clipColumn,
        reelColumn,
        sizeColumn,
        durationColumn,
        resolutionColumn,
        fpsColumn,
        codecColumn,
        colorColumn,
        timecodeColumn,
        audioColumn,
        columnCount_
    };
    enum Role { ClipIdRole = Qt::UserRole + 1, ClipPathRole, ThumbnailPathRole };

    explicit ClipTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const std::vector<ClipMetadata>& clips() const { return clips_; }
    // -1 when no clip has this id.
    int rowOf(const Uuid& id) const;
    const ClipMetadata* clip(const Uuid& id) const;

    // The whole list at once (a scan start, the published placeholders): one model reset.
    // A later duplicate id is dropped, so ids stay unique.
    void setClips(std::vector<ClipMetadata> clips);
    // Replaces the clip with this id (one row changed) or appends the record (one row inserted).
    void replaceOrAppend(const Uuid& id, ClipMetadata clip);
    // Changes the clip with this id in place; false when there is none. The id must not change.
    bool update(const Uuid& id, const std::function<void(ClipMetadata&)>& change);

    // The cell texts of the clip table.
    static QString cellText(const ClipMetadata& clip, int column);
    static QString audioSummary(const ClipMetadata& clip);

private:
    std::vector<ClipMetadata> clips_;
    std::unordered_map<Uuid, int> rows_;
};

} // namespace kb
