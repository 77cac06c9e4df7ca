// The clip table model: rows are the store's clips, cells are computed from each record.
#include "Stores/ClipTableModel.h"
#include "Models/MetadataDisplaySettings.h"

#include "Support/Formatters.h"

#include <QStringList>

#include <array>

namespace kb {

namespace {

// Serves a table from two members kept in step: clips_ holds the records in row order, and rows_
// maps each id to its row. setClips refills both inside a model reset, while replaceOrAppend and
// update find the row by id and signal that row alone. Cell texts are not stored; data computes
// them from the record on each request. Rows are not removed singly, so a number in rows_ holds
// until the next setClips.
const std::array<const char*, ClipTableModel::columnCount_> kTitles{
    "Clip", "Reel", "Size", "Duration", "Resolution", "FPS", "Codec", "Color", "TC", "Audio"};

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QString orUnknown(const std::optional<std::string>& value) {
    return value ? text(*value) : QStringLiteral("Unknown");
}

} // namespace

ClipTableModel::ClipTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int ClipTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children, so the answer there is
    // zero.
    return parent.isValid() ? 0 : static_cast<int>(clips_.size());
}

int ClipTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

QVariant ClipTableModel::data(const QModelIndex& index, int role) const {
    // An index kept from before a reset may lie past the current end, so the row is tested before
    // clips_ is accessed. The column is left to cellText, which gives an empty text for an unknown
    // one.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const ClipMetadata& clip = clips_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return cellText(clip, index.column());
    case ClipIdRole:
        // This role and the two path roles ignore the column, so any cell of a row can be asked
        // for them.
        return text(clip.id.toString());
    case ClipPathRole:
        return text(clip.path);
    case ThumbnailPathRole:
        // An empty QVariant lets a view tell a clip without a thumbnail from one with a path.
        return clip.thumbnailPath ? QVariant(text(*clip.thumbnailPath)) : QVariant();
    default:
        return {};
    }
}

QVariant ClipTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount_)
        return {};
    // Titles are picked by position, so kTitles must follow the order of the Column enum.
    return QString::fromLatin1(kTitles[static_cast<std::size_t>(section)]);
}

int ClipTableModel::rowOf(const Uuid& id) const {
    const auto found = rows_.find(id);
    return found == rows_.end() ? -1 : found->second;
}

const ClipMetadata* ClipTableModel::clip(const Uuid& id) const {
    const int row = rowOf(id);
    // The pointer leads into clips_ and may dangle after setClips or an append, so it should not
    // be kept across changes.
    return row < 0 ? nullptr : &clips_[static_cast<std::size_t>(row)];
}

void ClipTableModel::setClips(std::vector<ClipMetadata> clips) {
    beginResetModel();
    clips_.clear();
    clips_.reserve(clips.size());
    rows_.clear();
    for (auto& clip : clips) {
        // The row number is the size before the push, so a skipped duplicate leaves no gap: ids A,
        // B, A, C give rows 0, 1 and 2, with C in row 2. The id is read before the record is
        // moved.
        if (rows_.emplace(clip.id, static_cast<int>(clips_.size())).second)
            clips_.push_back(std::move(clip));
    }
    endResetModel();
}

void ClipTableModel::replaceOrAppend(const Uuid& id, ClipMetadata clip) {
    const int row = rowOf(id);
    if (row >= 0) {
        // The record takes the row of the id it replaces; a different id in the record would
        // break the index, so the row's id wins.
        clip.id = id;
        clips_[static_cast<std::size_t>(row)] = std::move(clip);
        // Without a list of roles the signal covers them all, so the thumbnail path is refreshed
        // along with the texts.
        emit dataChanged(index(row, 0), index(row, columnCount_ - 1));
        return;
    }
    if (rowOf(clip.id) >= 0)
        return; // the record's own id is already listed: never two rows with one id
    const int last = static_cast<int>(clips_.size());
    // Qt needs this call before the data changes. With three clips listed, last is 3, and the
    // equal bounds announce a single row.
    beginInsertRows({}, last, last);
    // The new row is listed under the record's own id, not the id passed in, and must be indexed
    // before the move below empties the record.
    rows_.emplace(clip.id, last);
    clips_.push_back(std::move(clip));
    endInsertRows();
}

bool ClipTableModel::update(const Uuid& id, const std::function<void(ClipMetadata&)>& change) {
    const int row = rowOf(id);
    if (row < 0)
        return false;
    ClipMetadata& clip = clips_[static_cast<std::size_t>(row)];
    // The function works on the live record through a reference into clips_, so it must not add
    // clips or reset the list.
    change(clip);
    // Puts the id back in case the function changed it; otherwise rows_ would lead to a record
    // with another id.
    clip.id = id;
    // The function may have touched several fields, so the whole row is signalled.
    emit dataChanged(index(row, 0), index(row, columnCount_ - 1));
    return true;
}

QString ClipTableModel::cellText(const ClipMetadata& clip, int column) {
    switch (column) {
    case clipColumn:
        return text(clip.fileName);
    case reelColumn:
        return text(clip.reelName);
    case sizeColumn:
        return text(ReportFormatters::fileSize(clip.fileSizeBytes));
    case durationColumn:
        return text(ReportFormatters::duration(clip.durationSeconds));
    case resolutionColumn:
        return text(ReportFormatters::resolution(clip.width, clip.height));
    case fpsColumn:
        return text(ReportFormatters::frameRate(clip.frameRate));
    case codecColumn:
        return orUnknown(clip.codec);
    case colorColumn:
        return text(clip.colorInfo.displayName());
    case timecodeColumn:
        // The resolved start the inspector and the reports show, not only the container's reading.
        return text(displayValue(MetadataDisplayField::timecodeStart, clip));
    case audioColumn:
        return audioSummary(clip);
    default:
        return {};
    }
}

QString ClipTableModel::audioSummary(const ClipMetadata& clip) {
    // Track details take precedence over the bare channel count. Two tracks are joined with "; ",
    // and a count of 2 without tracks reads "2 ch".
    if (!clip.audioTracks.empty()) {
        QStringList parts;
        for (const auto& track : clip.audioTracks)
            parts << text(track.displaySummary());
        return parts.join(QStringLiteral("; "));
    }
    if (clip.audioChannels)
        return QString::number(*clip.audioChannels) + QStringLiteral(" ch");
    return QStringLiteral("Unknown");
}

} // namespace kb
